/*
 * Produces the command report by running the installed server jar's data generator as a child
 * process. The run reads the configuration to find a Java, takes the file guard, prepares a
 * staging folder, spawns the child there, waits for it under a time limit and stores the resulting
 * tree. File work goes to a pool, while the wait for the child only suspends the coroutine. A step
 * that fails ends the run, and the report is written last, so an earlier failure never reaches
 * that write.
 */
#include "server/admin/command_report_run.hpp"

#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime_asio.hpp"
#include "core/staging_dir.hpp"
#include "platform/process.hpp"
#include "server/config/server_config.hpp"
#include "server/files/bounded_read.hpp"
#include "server/process/console_log.hpp"
#include "server/process/server_java.hpp"
#include "server/software/install_timeout.hpp"
#include "server/software/pre_start_check.hpp"
#include "server/state/command_report.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

// In bytes: 15 * 1024 * 1024, the most that store_report lets the bounded read take in.
constexpr std::uint64_t generated_commands_limit = 15728640;
constexpr std::string_view generator_failed_text =
    "Minecraft command data could not be generated. Built-in hints remain available.";

// Made on the pool, then kept in the coroutine's frame until the report is stored, because the
// child writes into the staging folder and store_report reads from it.
struct PreparedRun {
    ServerConfig config;
    std::optional<core::StagingDir> staging;
    fs::path jar;
};

// The second read of the configuration, the start's checks and the staging folder; blocking.
Result<PreparedRun> prepare_run(const fs::path& dir) {
    auto config = load_server_config(dir);
    if (!config) return fail(std::move(config.error()));
    if (auto verified = software::verify_server_before_start(*config, dir); !verified) return fail(verified.error());
    auto staging = core::unique_stage_path(dir);
    if (!staging) return fail(std::move(staging.error()));
    std::error_code ec;
    // The child's working folder is the staging folder, so a relative jar path would be looked up
    // there and not found.
    auto jar = fs::absolute(dir / "server.jar", ec);
    if (ec) return os_error(ec.value());
    return PreparedRun{std::move(*config), std::move(*staging), std::move(jar)};
}

// The generated tree, written as the report; blocking.
Result<void> store_report(const fs::path& dir, const fs::path& staging, const std::string& version) {
    auto bytes = read_server_file_bounded(staging / "generated" / "reports" / "commands.json", generated_commands_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    nlohmann::ordered_json tree;
    try {
        tree = nlohmann::ordered_json::parse(*bytes);
    } catch (const nlohmann::json::exception& error) {
        return fail(error.what());
    }
    const auto children = tree.is_object() ? tree.find("children") : tree.end();
    // The order matters: children is dereferenced only once it is known to exist. {"children": {}}
    // passes, while {"children": []} or a top-level array is refused.
    if (!tree.is_object() || children == tree.end() || !children->is_object()) {
        return fail("Minecraft did not generate a valid command tree.");
    }
    return write_command_report(dir, version, tree);
}

// The child's exit code once it has ended; waits on its pidfd without holding a thread.
boost::asio::awaitable<Result<int>> wait_for_exit(platform::Process& process) {
    const auto executor = co_await boost::asio::this_coro::executor;
    if (process.pidfd() >= 0) {
        // The stream descriptor closes what it owns when it is destroyed, so it gets a duplicate
        // and the process keeps its own pidfd. A pidfd turns readable when the process ends.
        boost::asio::posix::stream_descriptor pidfd(executor, ::dup(process.pidfd()));
        co_await pidfd.async_wait(boost::asio::posix::stream_descriptor::wait_read, boost::asio::use_awaitable);
    } else {
        boost::asio::steady_timer timer(executor);
        while (true) {
            auto ended = process.try_wait();
            // A failed try_wait also leaves the loop; the wait below then supplies the result or
            // the error.
            if (!ended || *ended) break;
            timer.expires_after(std::chrono::milliseconds(100));
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
    }
    auto status = process.wait();
    if (!status) co_return fail(std::move(status.error()));
    // Only success or failure is passed on: a child that exits with 3 gives 1 here.
    co_return status->is_success() ? 0 : 1;
}

// The blocking steps on the pool. Plain functions, not coroutines: g++ 12 mishandles a lambda
// made inside a co_await expression.
boost::asio::awaitable<Result<ServerConfig>> config_on_pool(fs::path dir) {
    // The job may run after this plain function has returned and its parameters are gone, so the
    // lambda takes the path over instead of referring to it.
    return core::await_blocking([dir = std::move(dir)] { return load_server_config(dir); });
}

boost::asio::awaitable<Result<PreparedRun>> prepare_on_pool(fs::path dir) {
    return core::await_blocking([dir = std::move(dir)] { return prepare_run(dir); });
}

boost::asio::awaitable<Result<void>> store_on_pool(fs::path dir, fs::path staging, std::string version) {
    return core::await_blocking([dir = std::move(dir), staging = std::move(staging), version = std::move(version)] {
        return store_report(dir, staging, version);
    });
}

// The bundler property makes the jar start the data generator instead of the server. The output
// path is relative to the working folder, which is why store_report looks for
// generated/reports/commands.json inside the staging folder.
platform::Command generator_command(const std::string& java, const PreparedRun& run) {
    return {.program = java,
            .args = {"-Xmx1G", "-DbundlerMainClass=net.minecraft.data.Main", "-jar", run.jar.string(), "--reports",
                     "--output", "generated"},
            .working_folder = run.staging->path(),
            .stdin_mode = platform::Stdio::null,
            .stdout_mode = platform::Stdio::null,
            .stderr_mode = platform::Stdio::null,
            .placement = platform::JobPlacement::in_job};
}

}  // namespace

boost::asio::awaitable<Result<void>> generate_command_report(std::shared_ptr<core::AppHandle> app, LocalServerState state,
                                                             std::chrono::milliseconds limit) {
    if (state.closing->load()) co_return fail(std::string(closing_text));
    auto dir = local_server_dir(*app);
    if (!dir) co_return fail(std::move(dir.error()));
    // This read only supplies java_major for the Java search. The version stored with the report
    // comes from the second read, made under the file guard.
    auto first = co_await config_on_pool(*dir);
    if (!first) co_return fail(std::move(first.error()));
    auto java = co_await detect_server_java(app, first->java_major);
    if (!java) co_return fail(std::move(java.error()));
    // Declared before run and process, so the guard is released after both of them are destroyed.
    auto files = ensure_server_stopped(state);
    if (!files) co_return fail(std::move(files.error()));
    auto run = co_await prepare_on_pool(*dir);
    if (!run) co_return fail(std::move(run.error()));
    log_server_line(state, "Generating command suggestions from the installed official Minecraft server\u2026");
    auto process = platform::spawn(generator_command(*java, *run));
    if (!process) co_return fail("Could not start Minecraft's data generator: " + process.error());
    auto exit = co_await software::install_timeout(limit, wait_for_exit(*process));
    // Unwraps the layers in turn: no result from the timed wait, a failed wait, then an
    // unsuccessful exit. All three give the same text.
    if (!exit || !*exit || **exit != 0) co_return fail(std::string(generator_failed_text));
    auto stored = co_await store_on_pool(*dir, run->staging->path(), run->config.version);
    if (!stored) co_return stored;
    log_server_line(state, "Minecraft command data is ready. Plugin-specific commands still use the server's help output.");
    co_return Result<void>{};
}

boost::asio::awaitable<Result<void>> local_server_generate_hints(std::shared_ptr<core::AppHandle> app,
                                                                 LocalServerState& state) {
    return generate_command_report(std::move(app), state, command_report_time_limit);
}

}  // namespace ruvo::server

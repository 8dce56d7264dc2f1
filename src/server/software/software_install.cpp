/*
 * Runs a change of server software from the first checks to the reloaded configuration. The
 * coroutines keep the order of steps and hand the blocking work to the pool through small
 * wrappers. Vanilla needs only a world step and a commit; other engines are fetched into staging,
 * prepared as a runtime, renamed into the server folder and then committed. The configuration
 * loaded at the start travels by value to the commit, and the shared state is reloaded only after
 * that has succeeded.
 */
#include "server/software/software_install.hpp"

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "core/staging_dir.hpp"
#include "platform/rename.hpp"
#include "server/process/console_log.hpp"
#include "server/process/server_java.hpp"
#include "server/software/loader_server_install.hpp"
#include "server/software/runtime_folder.hpp"
#include "server/software/software_fetch.hpp"
#include "server/software/software_journal.hpp"
#include "server/worlds/dead_operation_folders.hpp"
#include "server/software/software_worlds.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server::software {

namespace {

namespace fs = std::filesystem;
using Launch = std::vector<std::string>;

// The configuration this run writes back, once the managed extensions allow the switch.
Result<ServerConfig> begin_install(const fs::path& server_dir, const std::string& engine) {
    // Recovery comes before the load, so the configuration this run changes and writes back is not
    // one left by an unfinished change.
    if (auto recovered = recover_server_changes(server_dir); !recovered) return fail(std::move(recovered.error()));
    remove_dead_operation_folders(server_dir);
    auto config = load_server_config(server_dir);
    if (!config) return config;
    // Managed plugins or mods of another engine stop the run here, before a staging folder is made
    // or a download begins.
    if (auto allowed = check_extensions_for_engine(server_dir, engine); !allowed) return fail(std::move(allowed.error()));
    return config;
}

Result<void> install_vanilla(const fs::path& server_dir, ServerConfig config) {
    auto world = prepare_world_for_software(server_dir, "vanilla");
    if (!world) return fail(std::move(world.error()));
    config.engine = "vanilla";
    // Changing the engine name alone would leave the former runtime's launch arguments and file
    // hashes in the configuration.
    config.runtime.reset();
    return commit_server_software(server_dir, config, *world);
}

// The staged software as a runtime: prepared, the world made ready for it, moved into place and
// committed. Runs after the software is in the staging folder.
Result<void> activate_runtime(const fs::path& server_dir, const fs::path& staging, Launch args, ServerConfig config,
                              const std::string& engine) {
    auto runtime = prepare_runtime(staging, args);
    if (!runtime) return fail(std::move(runtime.error()));
    // The world is prepared while the software still lies in staging, so a failure here leaves no
    // new runtime folder in the server folder.
    auto world = prepare_world_for_software(server_dir, engine);
    if (!world) return fail(std::move(world.error()));
    // The folder gets its final name before the commit, so the written configuration does not
    // refer to a folder that has yet to be moved. A name already taken is an error, not an
    // overwrite.
    if (auto moved = platform::rename_no_replace(staging, server_dir / runtime->folder_name); !moved) return moved;
    config.engine = engine;
    // prepare_runtime has already pointed these arguments into the runtime folder, and the file
    // list uses the same folder name, so the two must be stored together.
    config.runtime = RuntimeConfig{std::move(args), std::move(runtime->files)};
    return commit_server_software(server_dir, config, *world);
}

// Blocking steps on the pool: plain functions, since g++ 12 mishandles a lambda made inside a
// co_await expression.
boost::asio::awaitable<Result<ServerConfig>> config_on_pool(fs::path server_dir) {
    // This is no coroutine, so its parameters do not outlive the call. The lambda has to own what
    // the pool thread will use later; the wrappers below do the same.
    return core::await_blocking([server_dir = std::move(server_dir)] { return load_server_config(server_dir); });
}

boost::asio::awaitable<Result<ServerConfig>> begin_on_pool(fs::path server_dir, std::string engine) {
    return core::await_blocking(
        [server_dir = std::move(server_dir), engine = std::move(engine)] { return begin_install(server_dir, engine); });
}

boost::asio::awaitable<Result<void>> vanilla_on_pool(fs::path server_dir, ServerConfig config) {
    return core::await_blocking([server_dir = std::move(server_dir), config = std::move(config)] {
        return install_vanilla(server_dir, config);
    });
}

boost::asio::awaitable<Result<void>> jar_on_pool(core::http::HttpClient client, JarSoftwareJob job) {
    return core::await_blocking(
        [client = std::move(client), job = std::move(job)] { return fetch_jar_software(client, job); });
}

boost::asio::awaitable<Result<void>> activate_on_pool(fs::path server_dir, fs::path staging, Launch args,
                                                      ServerConfig config, std::string engine) {
    return core::await_blocking([server_dir = std::move(server_dir), staging = std::move(staging), args = std::move(args),
                                 config = std::move(config), engine = std::move(engine)] {
        // The captures are const inside this lambda, so the arguments and the configuration are
        // copied into activate_runtime, which then changes its own copies.
        return activate_runtime(server_dir, staging, args, config, engine);
    });
}

// Gives launch arguments relative to the staging folder. The loader installer reports its own,
// while a JAR engine gets a fixed pair. `config` is a reference, so the caller must keep it alive
// until this has been awaited to the end.
boost::asio::awaitable<Result<Launch>> fetch_software(LocalServerState state, core::http::HttpClient client,
                                                      std::string engine, std::optional<std::string> spigot_jar,
                                                      bool allow_beta, std::string java, const ServerConfig& config,
                                                      fs::path staging, InstallerLimits limits) {
    // Jobs built as named values: g++ 12 may destroy a temporary among an awaited call's
    // arguments twice.
    if (engine == "forge" || engine == "neoforge") {
        LoaderServerJob loader{std::move(engine), config.version, std::move(java), std::move(staging), limits};
        co_return co_await install_loader_server(std::move(state), std::move(client), std::move(loader));
    }
    JarSoftwareJob job{std::move(engine), config.version, std::move(spigot_jar), allow_beta, std::move(staging)};
    auto fetched = co_await jar_on_pool(std::move(client), std::move(job));
    if (!fetched) co_return fail(std::move(fetched.error()));
    // Must match the file name that fetch_jar_software writes. prepare_runtime later puts the
    // runtime folder in front of it.
    co_return Launch{"-jar", "server.jar"};
}

}  // namespace

boost::asio::awaitable<Result<void>> install_server_software(LocalServerState state, fs::path server_dir,
                                                             std::string engine, std::optional<std::string> spigot_jar,
                                                             bool allow_beta, std::string java,
                                                             SoftwareInstallOptions options) {
    // An unknown name ends the run before the server state or its folder is touched.
    if (!is_server_software(engine)) co_return fail(std::string(unknown_software_text));
    // The result stays in the coroutine frame until the end, so the hold on the server's files
    // lasts across the awaits below.
    auto files = ensure_server_stopped(state);
    if (!files) co_return fail(std::move(files.error()));
    auto config = co_await begin_on_pool(server_dir, engine);
    if (!config) co_return fail(std::move(config.error()));

    if (engine == "vanilla") {
        auto committed = co_await vanilla_on_pool(server_dir, *config);
        if (!committed) co_return committed;
        // Reloaded only after a successful commit; a failed one returns above and leaves the state
        // as it was.
        reload_server_config(state, server_dir);
        co_return Result<void>{};
    }

    auto staging = core::unique_stage_path(server_dir);
    if (!staging) co_return fail(std::move(staging.error()));
    auto client = core::http::download_http_client();
    if (!client) co_return fail(std::move(client.error()));
    log_server_line(state, fmt::format("Installing {} for Minecraft {}\u2026", engine, config->version));
    // `engine` and the configuration are not moved, because the activation and the last console
    // line still need them. The Java path and the chosen JAR are used up here.
    auto args = co_await fetch_software(state, std::move(*client), engine, std::move(spigot_jar), allow_beta,
                                        std::move(java), *config, staging->path(), options.installer);
    if (!args) co_return fail(std::move(args.error()));
    auto activated = co_await activate_on_pool(server_dir, staging->path(), std::move(*args), *config, engine);
    if (!activated) co_return activated;
    reload_server_config(state, server_dir);
    log_server_line(state, fmt::format("{} installed. Your worlds and player lists were kept.", engine));
    co_return Result<void>{};
}

boost::asio::awaitable<Result<void>> local_server_software(std::shared_ptr<core::AppHandle> app, LocalServerState& state,
                                                           std::string engine, std::optional<std::string> spigot_jar,
                                                           std::optional<bool> allow_beta) {
    if (state.closing->load()) co_return fail(std::string(closing_text));
    auto server_dir = local_server_dir(*app);
    if (!server_dir) co_return fail(std::move(server_dir.error()));
    // Read here only to learn which Java major version is needed. The installation loads the
    // configuration again after its recovery step and works with that one.
    auto config = co_await config_on_pool(*server_dir);
    if (!config) co_return fail(std::move(config.error()));
    auto java = co_await detect_server_java(app, config->java_major);
    if (!java) co_return fail(std::move(java.error()));
    // Leaving out allow_beta means false, so beta builds need an explicit choice.
    co_return co_await install_server_software(state, std::move(*server_dir), std::move(engine), std::move(spigot_jar),
                                               allow_beta.value_or(false), std::move(*java));
}

}  // namespace ruvo::server::software

/*
 * Finds a Java, builds the game's command line, starts the process and hands it to the game slot.
 * run_java_and_launch_stage drives everything else here: it settles on a Java, logs its version,
 * builds and logs the arguments, spawns the game and starts its output pumps. After a short wait
 * it looks whether the process still runs, and only a game that does is stored. From then on the
 * exit watcher looks after it. Cancels, a failed spawn and an early exit come back as failed
 * results.
 */
#include <algorithm>
#include <utility>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "launch/basics/launch_log.hpp"
#include "launch/game_output.hpp"
#include "launch/game_process.hpp"
#include "launch/gpu_preference.hpp"
#include "launch/launch_pipeline.hpp"
#include "launch/token_redaction.hpp"
#include "platform/process_output.hpp"
#include "settings/settings_file.hpp"
#include "versions/java/java_install.hpp"

namespace ruvo::launch {
namespace java_launch_detail {

// In bytes, not characters; shown_launch_argument moves the cut so that no character is split.
constexpr std::size_t shown_argument_limit = 120;
constexpr std::size_t early_exit_kept_lines = 30;
constexpr auto early_exit_output_grace = std::chrono::milliseconds(100);

// The first line of `java -version`, or why it could not run.
struct JavaCheck {
    bool ran = false;
    std::string text;  // the first line, or the error
};

// Blocking work for await_blocking, so the coroutine's own thread need not wait for the child. It
// holds a pointer, so the path must stay alive until the await ends; the stage keeps it in its
// frame.
struct JavaCheckRun {
    const std::string* java;
    JavaCheck operator()() const {
        auto ran = platform::run_to_completion(platform::Command{.program = *java, .args = {"-version"}},
                                               platform::RunOptions{.time_limit = java_check_time_limit});
        if (!ran) return JavaCheck{false, ran.error()};
        // `java -version` prints to stderr, not stdout.
        const std::string err = core::decode_utf8_lossy(ran->err);
        if (err.empty()) return JavaCheck{true, "(unknown)"};
        return JavaCheck{true, err.substr(0, err.find_first_of("\r\n"))};
    }
};

// A failed check is only a warning and the launch goes on; if this Java cannot start at all, the
// spawn reports it.
void log_java_check(LaunchContext& launch, const JavaCheck& check, std::uint32_t major) {
    if (!check.ran) {
        launch.line(fmt::format("  WARNING: Could not verify Java: {}", check.text));
        return;
    }
    launch.line(fmt::format("  Java version: {}", check.text));
    launch.line(fmt::format("  Java feature: {}", major));
}

LaunchArgumentInputs argument_inputs(const LaunchContext& launch, const settings::Settings& settings,
                                     const accounts::StoredAccount& account, std::string classpath,
                                     std::uint32_t java_major) {
    // Stays empty when the settings have no entry for this version, which is distinct from an
    // entry holding an empty text.
    std::optional<std::string> custom;
    if (const auto own = settings.version_jvm_args.find(launch.version_id); own != settings.version_jvm_args.end()) {
        custom = own->second;
    }
    return LaunchArgumentInputs{.version = launch.version,
                                .game_dir = launch.game_folder,
                                .assets_root = launch.folders.assets,
                                .natives_dir = launch.folders.natives,
                                .classpath = std::move(classpath),
                                .player_name = account.username,
                                .player_uuid = account.id,
                                .access_token = account.mc_access_token,
                                .ram_gb = settings.ram_gb,
                                .mods_folder = launch.argument_mods_folder,
                                .java_major = java_major,
                                .custom_jvm_args = std::move(custom),
                                .loader_jvm_entries = launch.loader_jvm_entries,
                                .library_dir = launch.folders.libraries};
}

void log_arguments(LaunchContext& launch, const std::vector<std::string>& args, std::string_view token) {
    launch.line(fmt::format("  Arguments ({} total):", args.size()));
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The previous argument goes along because a token is also recognised by its place, right
        // after "--accessToken".
        const std::string_view previous = i > 0 ? std::string_view(args[i - 1]) : std::string_view();
        launch.line(fmt::format("    [{}] {}", i, shown_launch_argument(args[i], previous, token)));
    }
}

// A wait that a cancelled scope ends early, reported as false instead of an exception through
// the frames.
boost::asio::awaitable<bool> wait_unless_cancelled(std::chrono::milliseconds delay, const LaunchStop& stop) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
    boost::system::error_code error;
    // redirect_error turns a cancelled wait into an error code. The stop is asked as well, so a
    // cancel that left the timer running to its end still counts.
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
    co_return !error && !stop.cancelled();
}


void minimize_main_window(core::AppHandle& app) {
    if (auto window = app.find_window("main")) (void)window->minimize();
}

void log_started(LaunchContext& launch) {
    const std::string rule = [] {
        std::string text;
        // "═" takes several bytes in UTF-8, so the fill constructor of std::string, which repeats
        // a single char, cannot build this line.
        for (int i = 0; i < 43; ++i) text += "═";
        return text;
    }();
    launch.line("  Process started ✓");
    launch.line(std::string_view());
    launch.line(rule);
    launch.line("  Minecraft started successfully!");
    launch.line(rule);
    launch.progress("Minecraft started!", launch_progress::started);
}

}  // namespace java_launch_detail

std::string shown_launch_argument(std::string_view argument, std::string_view previous, std::string_view access_token) {
    namespace detail = java_launch_detail;
    // The whole argument is replaced, not just the token inside it. The empty check comes first
    // because an empty text is found in every string, which would hide all arguments.
    if (!access_token.empty() && (argument.find(access_token) != std::string_view::npos || previous == "--accessToken")) {
        return std::string(redacted_text);
    }
    if (argument.size() <= detail::shown_argument_limit) return std::string(argument);
    // If a two-byte character fills bytes 119 and 120, byte 120 is a continuation byte, so the cut
    // moves to 119 and the character is left out whole. Index 120 exists, as the argument is
    // longer than the limit.
    std::size_t cut = detail::shown_argument_limit;
    // Back to the start of a character: never past a UTF-8 continuation byte.
    while (cut > 0 && (static_cast<unsigned char>(argument[cut]) & 0xC0U) == 0x80U) --cut;
    return std::string(argument.substr(0, cut)) + "…";
}

std::string early_exit_text(const platform::ExitStatus& status, const std::vector<std::string>& kept_lines) {
    namespace detail = java_launch_detail;
    std::string end;
    if (const auto code = status.code()) {
        // Windows reports crashes as large unsigned codes that turn negative in an int. Shown in
        // hex they can be recognised: -1073741819 becomes 0xc0000005.
        end = *code < 0 ? fmt::format("exit code: 0x{:x}", static_cast<std::uint32_t>(*code))
                        : fmt::format("exit code: {}", *code);
    } else {
        end = status.text();
    }
    std::string tail;
    if (!kept_lines.empty()) {
        const std::size_t first = kept_lines.size() > detail::early_exit_kept_lines
                                      ? kept_lines.size() - detail::early_exit_kept_lines
                                      : 0;
        tail = "\n\n" + fmt::format("{}", fmt::join(kept_lines.begin() + static_cast<std::ptrdiff_t>(first),
                                                     kept_lines.end(), "\n"));
    }
    return fmt::format("Java exited during Minecraft startup ({}).{}", end, tail);
}

boost::asio::awaitable<Result<void>> run_java_and_launch_stage(LaunchContext& launch,
                                                               std::shared_ptr<core::AppHandle> app,
                                                               const accounts::StoredAccount& account,
                                                               std::uint64_t log_generation) {
    namespace detail = java_launch_detail;
    launch.header(stage_headers::java_and_launch, stage_headers::java_and_launch_run);
    launch.progress("Searching for Java...", launch_progress::java_search);
    const settings::Settings settings = settings::load_settings(launch.app);
    launch.line(fmt::format("  RAM limit: {} GB (from settings)", settings.ram_gb));

    versions::JavaCandidate java;
    // A Java already settled on earlier in the launch is used as it is; otherwise one is looked
    // for here, and a failure ends the stage.
    if (launch.java) {
        java = *launch.java;
    } else {
        Result<versions::JavaCandidate> found = co_await versions::ensure_java_runtime(
            launch.app, launch.log, launch.client, settings, launch.required_java_major, launch.stop);
        if (!found) co_return fail(std::move(found.error()));
        java = std::move(*found);
    }

    platform::Command command{.program = java.path};
    if (settings.prefer_dedicated_gpu) {
        const auto variables = apply_gpu_preference(command.environment, detect_gpu_drivers());
        if (!variables.empty()) launch.line(gpu_preference_log_line(variables));
    }
    const detail::JavaCheck check = co_await core::await_blocking(detail::JavaCheckRun{&java.path});
    detail::log_java_check(launch, check, java.major);

    std::vector<std::string> builder_lines;
    const auto inputs = detail::argument_inputs(launch, settings, account, join_classpath(launch.classpath_entries),
                                                java.major);
    command.args = build_launch_arguments(inputs, builder_lines);
    for (auto& line : builder_lines) launch.line(std::move(line));
    detail::log_arguments(launch, command.args, account.mc_access_token);

    launch.progress("Starting Minecraft...", launch_progress::starting);
    launch.line(fmt::format("  Launching: {}", java.path));
    // Taken before the spawn, so that whatever the game writes, even at once, comes later than
    // this time.
    const auto launch_time = std::chrono::system_clock::now();
    command.working_folder = launch.game_folder;
    // The last point where a cancel costs nothing: once the spawn has succeeded, a cancel has to
    // kill a process.
    if (auto open = check_launch_cancelled(launch.stop); !open) co_return open;

    Result<platform::Process> spawned = spawn_game_process(std::move(command));
    if (!spawned) {
        co_return fail(fmt::format("Failed to start Java ('{}'):\n{}\n\nPlease install Java: {}", java.path,
                                   spawned.error(), java_download_site));
    }
    // Until the slot takes it, the game is this frame's: every way out below kills and reaps it
    // (the handle's own end), a cancel in the wait included.
    platform::Process game = std::move(*spawned);
    // Started before the wait, because a game whose pipes nobody reads blocks once they are full,
    // and because the early exit text below is made from the lines the pumps have kept.
    auto output = start_output_pumps(app, game, log_generation, account.mc_access_token);

    const bool waited = co_await detail::wait_unless_cancelled(game_start_check_delay, launch.stop);
    if (!waited) {
        (void)game.kill();
        co_return launch_cancelled();
    }
    // Three answers: a failed result means the state could not be read, an empty value that the
    // game still runs, and a status that it has ended.
    auto state = game.try_wait();
    if (!state) {
        (void)game.kill();
        co_return fail(fmt::format("Minecraft started, but its Java process could not be monitored: {}", state.error()));
    }
    if (*state) {
        // Any end this early fails the launch, even with exit code 0. The short grace lets the
        // pumps bring the last lines into the runtime log before it is read; its result is
        // ignored, as the failure is reported either way.
        const platform::ExitStatus status = **state;
        (void)co_await detail::wait_unless_cancelled(detail::early_exit_output_grace, LaunchStop());
        co_return fail(early_exit_text(status, get_runtime_launch_logs()));
    }

    // Set before the game is stored: the watcher starts with the store and sets "In Launcher" when
    // the game ends, and a later call here could overwrite that with a game already gone.
    set_playing_activity(launch.version_id);
    // Hands over the process and its drain; from here the slot owns the game, and leaving this
    // frame no longer ends it.
    store_game_process(app, StartedGame{.process = std::move(game),
                                        .game_dir = launch.game_folder,
                                        .launch_time = launch_time,
                                        .access_token = account.mc_access_token,
                                        .output = std::move(output)});
    if (settings.minimize_on_launch) detail::minimize_main_window(launch.app);
    detail::log_started(launch);
    co_return Result<void>{};
}

}  // namespace ruvo::launch

#include "launch/game_process.hpp"

#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "launch/crash_detection.hpp"
#include "launch/game_running.hpp"
#include "settings/settings_file.hpp"
#include "social/presence.hpp"
#include "social/ruvoui_contact.hpp"

namespace ruvo::launch {
namespace game_process_detail {

// How long an ended game's pumps get to hand on what is still in the pipes.
constexpr auto output_drain_limit = std::chrono::seconds(5);

struct HeldGame {
    std::uint64_t id = 0;
    StartedGame game;
};

// MINECRAFT_CHILD. Never destroyed: a static destructor would kill the game, which is meant to
// outlive the launcher. MINECRAFT_RUNNING changes only under its lock, together with the slot,
// so a kill or an end racing a new store can never leave the flag telling the wrong story.
struct GameSlot {
    std::mutex mutex;
    std::optional<HeldGame> held;
    std::uint64_t last_id = 0;
};

GameSlot& game_slot() {
    static auto* slot = new GameSlot;
    return *slot;
}

// Lets go of a child without waiting for it; it is reaped when it ends.
void let_go(platform::Process& process) { process.detach(); }

// After the game has left the slot.
void note_game_ended(core::AppHandle& app) {
    social::RUVOUI_LAST_SEEN_MS.store(0);
    social::send_discord_activity("In Launcher", "");
    restore_main_window(app);
}

void send_exit_event(core::AppHandle& app) { (void)app.emit(game_exit_event, "null"); }

// What the watcher saw: an end, or a failed question, or nothing yet.
struct Observed {
    std::optional<HeldGame> ended;
    std::optional<platform::ExitStatus> status;
    std::string error;
    bool gone = false;  // the slot no longer holds this game
};

Observed look_at(std::uint64_t game_id) {
    auto& slot = game_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.held || slot.held->id != game_id) return Observed{.gone = true};
    auto ended = slot.held->game.process.try_wait();
    if (ended && !*ended) return {};
    Observed seen;
    if (ended) {
        seen.status = **ended;
    } else {
        seen.error = ended.error();
    }
    seen.ended = std::move(slot.held);
    slot.held.reset();
    MINECRAFT_RUNNING.store(false);
    return seen;
}

}  // namespace game_process_detail

Result<platform::Process> spawn_game_process(platform::Command command) {
    command.stdin_mode = platform::Stdio::null;
    command.stdout_mode = platform::Stdio::pipe;
    command.stderr_mode = platform::Stdio::pipe;
    command.placement = platform::JobPlacement::breakaway;
    if (auto started = platform::spawn(command)) return started;
    command.placement = platform::JobPlacement::in_job;
    return platform::spawn(command);
}

void store_game_process(std::shared_ptr<core::AppHandle> app, StartedGame game) {
    auto& slot = game_process_detail::game_slot();
    std::uint64_t id = 0;
    {
        std::lock_guard lock(slot.mutex);
        if (slot.held) {
            (void)slot.held->game.process.kill();
            game_process_detail::let_go(slot.held->game.process);
            slot.held.reset();
        }
        id = ++slot.last_id;
        slot.held = game_process_detail::HeldGame{id, std::move(game)};
        MINECRAFT_RUNNING.store(true);
    }
    std::thread([app = std::move(app), id] { watch_game_exit(app, id); }).detach();
}

namespace game_process_detail {

// What follows the end of a game that has left the slot: the pumps drained, the launcher's
// state restored, then "minecraft:exit" for a clean end or the crash detection for any other.
void finish_ended_game(core::AppHandle& app, Observed seen) {
    StartedGame game = std::move(seen.ended->game);
    if (game.output) (void)game.output->wait_drained(output_drain_limit);
    // A child whose state could not be read may still run; it must not be killed on the way out.
    if (!seen.status) let_go(game.process);

    note_game_ended(app);
    if (seen.status && seen.status->is_success()) {
        send_exit_event(app);
        return;
    }
    const std::string message = seen.status ? unexpected_end_message(*seen.status)
                                            : fmt::format("The Minecraft process could not be monitored: {}", seen.error);
    detect_game_crash(app, message, game.game_dir, game.launch_time, game.access_token);
}

}  // namespace game_process_detail

void watch_game_exit(std::shared_ptr<core::AppHandle> app, std::uint64_t game_id) {
    namespace d = game_process_detail;
    d::Observed seen;
    while (true) {
        std::this_thread::sleep_for(game_watch_interval);
        seen = d::look_at(game_id);
        if (seen.gone) return;
        if (seen.ended) break;
    }
    d::finish_ended_game(*app, std::move(seen));
}

bool held_game_still_running(core::AppHandle& app) {
    namespace d = game_process_detail;
    std::uint64_t held_id = 0;
    {
        auto& slot = d::game_slot();
        std::lock_guard lock(slot.mutex);
        if (!slot.held) return false;
        held_id = slot.held->id;
    }
    d::Observed seen = d::look_at(held_id);
    if (seen.gone) return false;
    if (!seen.ended) return true;
    // Its watcher has not seen the end yet and now never will: the end is handled here.
    d::finish_ended_game(app, std::move(seen));
    return false;
}

Result<void> kill_minecraft(core::AppHandle& app) {
    return kill_held_game(app, [](platform::Process& process) { return process.kill(); });
}

Result<void> kill_held_game(core::AppHandle& app, GameKiller kill) {
    auto& slot = game_process_detail::game_slot();
    {
        std::lock_guard lock(slot.mutex);
        if (!slot.held) return {};
        // A game that could not be killed may well run on: it stays held and watched.
        if (auto killed = kill(slot.held->game.process); !killed) return fail(killed.error());
        game_process_detail::let_go(slot.held->game.process);
        slot.held.reset();
        MINECRAFT_RUNNING.store(false);
    }
    game_process_detail::note_game_ended(app);
    game_process_detail::send_exit_event(app);
    return {};
}

void restore_main_window(core::AppHandle& app) {
    if (!settings::load_settings(app).open_after_close) return;
    auto window = app.find_window("main");
    if (!window) return;
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

void set_playing_activity(std::string_view version_id) {
    const auto trimmed = core::trim_white_space(version_id);
    social::send_discord_activity(trimmed.empty() ? std::string("Minecraft") : fmt::format("Minecraft {}", trimmed), "");
}

std::string unexpected_end_message(const platform::ExitStatus& status) {
    if (const auto code = status.code()) {
        return fmt::format("Minecraft exited unexpectedly with exit code {}. This indicates a crash.", *code);
    }
    return fmt::format("Minecraft exited unexpectedly: {}. This indicates a crash.", status.text());
}

}  // namespace ruvo::launch

#pragma once
// The running game: started in a session of its own so that it outlives the launcher, held in
// one process-wide slot with the running flag, watched for its end and stopped on request.
// A normal end is reported as "minecraft:exit", any other goes to the crash detection, which
// reports "minecraft:crash".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "launch/game_output.hpp"
#include "platform/process.hpp"

namespace ruvo::launch {

inline constexpr std::string_view game_exit_event = "minecraft:exit";
inline constexpr auto game_watch_interval = std::chrono::milliseconds(400);

// Starts the prepared game command with stdin null and stdout and stderr piped, outside the
// launcher's job; when that fails for any reason, once more inside it, and that result counts.
Result<platform::Process> spawn_game_process(platform::Command command);

// What the slot keeps beside the child, for the watcher and the crash detection.
struct StartedGame {
    platform::Process process;
    std::filesystem::path game_dir;                    // the folder the game runs in
    std::chrono::system_clock::time_point launch_time;  // taken just before the spawn
    std::string access_token;                           // kept out of the crash payload
    std::shared_ptr<OutputDrain> output;                // the game's pumps; may be null
};

// Puts the game in the slot (a game held before is killed, without any event for it), sets the
// running flag and starts the game's exit watcher on a thread of its own.
void store_game_process(std::shared_ptr<core::AppHandle> app, StartedGame game);

// Thread body: every 400 ms, looks whether the game stored as `game_id` has ended. It acts on
// that game only: once the slot is empty or holds a newer game, it ends without a word.
void watch_game_exit(std::shared_ptr<core::AppHandle> app, std::uint64_t game_id);

// Whether the held game still runs. A game found ended, or whose state cannot be read, leaves
// the slot and gets the end handling its watcher would have given it (events, presence, window),
// before this returns; blocking.
bool held_game_still_running(core::AppHandle& app);

// Body of `kill_minecraft`: kills the held game's whole session and reports it as
// "minecraft:exit". No game: success, nothing sent. A kill that fails leaves the game held and
// the running state as it was, and answers the reason.
Result<void> kill_minecraft(core::AppHandle& app);

// kill_minecraft with the way the held game is killed given.
using GameKiller = Result<void> (*)(platform::Process& process);
Result<void> kill_held_game(core::AppHandle& app, GameKiller kill);

// The "main" window comes back (unminimised, shown, focused) when the settings ask for it.
void restore_main_window(core::AppHandle& app);

// The Discord activity while the game runs: "Minecraft {version}".
void set_playing_activity(std::string_view version_id);

// The crash detection's message for an end that was not a clean exit.
std::string unexpected_end_message(const platform::ExitStatus& status);

}  // namespace ruvo::launch

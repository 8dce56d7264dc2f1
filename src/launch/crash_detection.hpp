#pragma once
// What the launcher tells the front end when the game died: the game's kept output, the crash
// report and JVM crash log written during this run, the local diagnosis of all that, and the
// version that ran, as one "minecraft:crash" event.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"

namespace ruvo::launch {

inline constexpr std::size_t crash_file_shown_bytes = 16000;

// The file's UTF-8 text, its first 16000 bytes (on a character boundary) and a line telling how
// much was left out when longer; nothing when it cannot be read or is not UTF-8.
std::optional<std::string> read_crash_file(const std::filesystem::path& file);

// Of the entries in `folder` whose names `wanted` accepts, the one last modified, provided its
// time plus 2 s is not before `start`; the first listed wins a tie.
std::optional<std::filesystem::path> newest_file_since(const std::filesystem::path& folder,
                                                       const std::function<bool(std::string_view name)>& wanted,
                                                       std::chrono::system_clock::time_point start);

// `logs`, then the run's newest crash report and JVM crash log, each behind an empty line and
// a heading, every line with the access token cut out.
std::vector<std::string> collect_crash_logs(std::vector<std::string> logs, const std::filesystem::path& game_dir,
                                            std::chrono::system_clock::time_point start, std::string_view access_token);

// Collects, diagnoses and sends "minecraft:crash" once; never fails.
void detect_game_crash(core::AppHandle& app, const std::string& message, const std::filesystem::path& game_dir,
                       std::chrono::system_clock::time_point start, std::string_view access_token);

}  // namespace ruvo::launch

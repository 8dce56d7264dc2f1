#pragma once
// The world a staged server of another Minecraft version will run: a converted copy of the chosen
// world with a fresh id, a record naming the new version, its build height carried into the new
// version's datapack and its saved game rules renamed for the new version. The live world, its
// record and the live server's files are only read.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view source_world_gone_text = "The selected source world no longer exists.";
inline constexpr std::string_view choose_source_world_text = "Choose an existing world as the source.";

// The staged world's folder name inside `staged_dir`. The selected world without a folder yet
// (never generated) gives a fresh "New world" there instead.
Result<std::string> prepare_world_for_version_change(const std::filesystem::path& live_dir,
                                                     const std::filesystem::path& staged_dir,
                                                     std::string_view world_name);

// Saved rules under the names the new version knows; rules neither version knows are dropped.
std::map<std::string, std::string> translate_game_rules(const std::map<std::string, std::string>& saved,
                                                        std::string_view old_version, std::string_view new_version);

}  // namespace ruvo::server

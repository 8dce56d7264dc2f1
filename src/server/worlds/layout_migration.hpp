#pragma once
// Copies of a world between the folder layouts of the server softwares: Spigot and Paper before
// 26 keep the Nether and End in sibling folders, Paper from 26 on keeps the overworld's data
// files below dimensions/. And the separate world made from such a copy for other software.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/extensions/extension_records.hpp"

namespace ruvo::server {

inline constexpr std::string_view paper_data_folder = "dimensions/minecraft/overworld/data/minecraft";
// The world-wide data files Paper from 26 on keeps below paper_data_folder, in handling order.
inline constexpr std::string_view paper_data_files[] = {"game_rules.dat", "scheduled_events.dat", "wandering_trader.dat",
                                                        "weather.dat", "world_gen_settings.dat"};

// `destination` is an existing, empty staging folder; the source is never changed.
Result<void> world_layout_migration(const std::filesystem::path& source, const std::filesystem::path& destination,
                                    std::string_view source_engine, std::string_view target_engine, bool new_layout);

// A new world "world-<16 hex>" in the server folder holding a converted copy of `source`, with
// its own record and copies of the source's datapack records. A source without a record gets one.
Result<std::string> copy_world_for_version(const std::filesystem::path& server_dir, const std::filesystem::path& source,
                                           std::string_view source_engine, std::string_view target_engine,
                                           std::string_view name);

// The source world's datapack records re-rooted under the target world.
Result<std::vector<Extension>> check_owned_datapack_path(const std::vector<Extension>& records,
                                                         std::string_view source_world, std::string_view target_world,
                                                         std::string_view target_engine,
                                                         const std::filesystem::path& server_dir);

// "world-" and 16 fresh lower-case hex digits.
std::string new_world_id();

}  // namespace ruvo::server

#pragma once
// The folder the converter tool works in, <game dir>/.ruvo/resource-pack-sandbox: a copy of one
// pack, the tool's log and its output. It is emptied often, so it must never overlap the
// player's pack folder; that is checked before anything in it is deleted.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::resource_packs {

inline constexpr std::string_view sandbox_overlap_error = "Conversion sandbox overlaps the resource pack folder.";

// Fails when either folder lies in the other once links are resolved. A sandbox that does not
// exist yet is resolved by its parent; a missing pack folder overlaps nothing.
Result<void> check_sandbox_separation(const std::filesystem::path& sandbox, const std::filesystem::path& pack_folder);

// Checks the sandbox's place and its separation from the pack folder first, then deletes it
// with what is in it (a link in it goes, never its target) and creates it empty.
Result<std::filesystem::path> reset_conversion_sandbox(const std::filesystem::path& game_dir);

// The one folder (links followed) in the sandbox whose name ends in "_converted".
Result<std::filesystem::path> find_converter_output(const std::filesystem::path& sandbox);

}  // namespace ruvo::resource_packs

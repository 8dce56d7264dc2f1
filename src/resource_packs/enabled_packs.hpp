#pragma once
// The resourcePacks line of the game's options.txt: which packs of the pack folder the game
// loads. The launcher reads it to mark packs as enabled and rewrites that one line, and nothing
// else of the file, when the player switches a pack on or off.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::resource_packs {

// The strings of a resourcePacks value: one JSON array of strings with white space around it;
// anything else gives none.
std::vector<std::string> parse_resource_packs_value(std::string_view text);

// The valid pack names of the "file/" entries of every resourcePacks line, first seen first,
// without repeats. A missing, unreadable or non-UTF-8 file enables nothing.
std::vector<std::string> read_enabled_pack_names(const std::filesystem::path& game_dir);

// `text` with the first resourcePacks line switching the "file/{name}" entry on or off, or with
// such a line appended when enabling and none exists. Nothing when disabling finds no line.
std::optional<std::string> options_text_with_pack(std::string_view text, std::string_view name, bool enabled);

// Rewrites <game dir>/options.txt through "options.txt.tmp-cloud", holding the file's lock from
// the read to the rename. A file that is there but is not readable UTF-8 is left alone and the
// call fails.
Result<void> update_options_resource_packs(const std::filesystem::path& game_dir, std::string_view name,
                                           bool enabled);

}  // namespace ruvo::resource_packs

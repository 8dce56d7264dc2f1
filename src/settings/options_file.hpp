#pragma once
// The game's options.txt in a game directory, which more than one part of the launcher rewrites
// (the graphics backend, the enabled resource packs). Each such rewrite holds the file's lock
// from its read to its rename, so that no writer loses another's line.

#include <filesystem>
#include <mutex>
#include <string>

#include "core/result.hpp"

namespace ruvo::settings {

// <game dir>/options.txt
std::filesystem::path options_file_path(const std::filesystem::path& game_dir);

// The process-wide lock of <game dir>/options.txt.
std::unique_lock<std::mutex> lock_options_file(const std::filesystem::path& game_dir);

// The file's text for an edit: empty when it is missing, an error when it is there but cannot
// be read as UTF-8 text, so that the player's other options are never written over.
Result<std::string> read_options_text_for_edit(const std::filesystem::path& game_dir);

}  // namespace ruvo::settings

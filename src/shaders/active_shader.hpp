#pragma once
// Which shader pack the game loads. The choice lives in three files: the launcher's own record
// (read first), then the game's optionsshaders.txt, then config/iris.properties. A change is
// written into all of them; nothing is cached.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::shaders {

inline constexpr std::string_view shader_off_value = "(off)";

// <game dir>/.ruvo/active-shader.txt
std::filesystem::path active_shader_record_path(const std::filesystem::path& game_dir);

// Trimmed empty, "off", "(off)" or "(internal)" in any ASCII case: no shader.
bool is_shader_off_value(std::string_view text);

// The first "shaderPack=" line whose trimmed value passes the pack-name rule; nothing for a
// missing, unreadable or non-UTF-8 file.
std::optional<std::string> read_shader_pack_setting(const std::filesystem::path& file);

// Replaces every "shaderPack=" line (leading white space dropped, its own line end kept) or
// appends one; every other byte of the file stays. Only a missing file counts as empty: a file
// that cannot be read is left alone and its read error answered.
Result<void> set_shader_pack_line(const std::filesystem::path& file, std::string_view value);

// The current choice; never fails, every unreadable source is passed over.
std::optional<std::string> read_active_shader(const std::filesystem::path& game_dir);

// Both take one process-wide lock: they share temporary file names.
Result<void> write_active_shader(const std::filesystem::path& game_dir, std::string_view name);
Result<void> clear_active_shader_files(const std::filesystem::path& game_dir);

// The canonical path of a pack that lies directly in the folder and is no link.
Result<std::filesystem::path> resolve_shader_pack(const std::filesystem::path& folder, std::string_view name);

}  // namespace ruvo::shaders

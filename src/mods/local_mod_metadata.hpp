#pragma once
// The title of a local jar, from the mod's own loader metadata, and the entry that stands for
// the jar in a modpack. Nothing here fails: every problem falls through to the next source.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mods/mod_entry.hpp"

namespace ruvo::mods {

// The `name` of fabric.mod.json, else of quilt.mod.json, else the displayName line of
// META-INF/neoforge.mods.toml, else of META-INF/mods.toml, else `fallback`.
std::string read_local_mod_metadata(const std::filesystem::path& jar, std::string_view fallback);
// The same title read from the jar's bytes in memory; they are kept (not copied) until it returns.
std::string read_local_mod_metadata_of_bytes(std::string jar_bytes, std::string_view fallback);

// The first usable `displayName = value` line of a mods.toml text. A line scan on purpose, not
// TOML: a value holding a "${...}" placeholder is passed over, quotes at its ends are stripped.
std::optional<std::string> scan_toml_display_name(std::string_view text);

// "x (2)" of "x (2).jar"; the whole name when it has no stem.
std::string file_stem_or_name(std::string_view name);

// slug "local:{stored}", the jar's title, enabled, local_file the stored name.
ModEntry local_mod_entry_for_file(const std::filesystem::path& jar, std::string_view stored_name);
ModEntry local_mod_entry(std::string slug, std::string title, std::string stored_name);

}  // namespace ruvo::mods

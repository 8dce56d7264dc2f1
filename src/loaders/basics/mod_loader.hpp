#pragma once
// The loader kinds a modpack, a launch or an availability check can name.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json/json.hpp"

namespace ruvo::loaders {

// Vanilla means that no loader is installed.
enum class ModLoader : std::uint8_t { fabric, forge, neoforge, vanilla };

// Stored as the id text; {"vanilla": null} reads too.
constexpr auto json_variants(json::For<ModLoader>) {
    return json::variants<ModLoader>({{"fabric", ModLoader::fabric},
                                      {"forge", ModLoader::forge},
                                      {"neoforge", ModLoader::neoforge},
                                      {"vanilla", ModLoader::vanilla}})
        .or_one_key_object();
}

// Lower case, for JSON, file names and comparisons: "neoforge".
std::string_view mod_loader_id(ModLoader loader);
// For log lines and messages: "NeoForge".
std::string_view mod_loader_display_name(ModLoader loader);

// A name from the front end, read leniently: trimmed of Unicode white space, A-Z lowered, and
// fabric for anything unknown (no name, "", "quilt").
ModLoader parse_mod_loader(std::optional<std::string_view> name);

}  // namespace ruvo::loaders

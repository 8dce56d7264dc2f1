/*
 * Maps loader kinds to their id and display texts and reads names back, with fabric as the
 * fallback in each direction.
 */
#include "loaders/basics/mod_loader.hpp"

#include <string>

#include "core/text/utf8.hpp"

namespace ruvo::loaders {

std::string_view mod_loader_id(ModLoader loader) {
    switch (loader) {
    case ModLoader::fabric: return "fabric";
    case ModLoader::forge: return "forge";
    case ModLoader::neoforge: return "neoforge";
    case ModLoader::vanilla: return "vanilla";
    }
    // Reached only by a value outside the enumerators, which a cast could produce.
    return "fabric";
}

std::string_view mod_loader_display_name(ModLoader loader) {
    switch (loader) {
    case ModLoader::fabric: return "Fabric";
    case ModLoader::forge: return "Forge";
    case ModLoader::neoforge: return "NeoForge";
    case ModLoader::vanilla: return "Vanilla";
    }
    return "Fabric";
}

ModLoader parse_mod_loader(std::optional<std::string_view> name) {
    if (!name) return ModLoader::fabric;
    // Trimmed and lowered before comparing, so " NeoForge " matches "neoforge".
    const std::string key = core::to_lower_ascii(core::trim_white_space(*name));
    if (key == "neoforge") return ModLoader::neoforge;
    if (key == "vanilla") return ModLoader::vanilla;
    if (key == "forge") return ModLoader::forge;
    // The name "fabric" needs no test of its own, since it ends here with the unknown ones.
    return ModLoader::fabric;
}

}  // namespace ruvo::loaders

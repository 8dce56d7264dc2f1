/*
 * Answers from the parsed loader kind: vanilla at once, fabric by a query for its loader versions,
 * Forge and NeoForge by an online build lookup.
 */
#include "loaders/loader_availability.hpp"

#include "core/http/clients.hpp"
#include "loaders/basics/mod_loader.hpp"
#include "loaders/fabric_meta.hpp"
#include "loaders/loader_builds.hpp"

namespace ruvo::loaders {

bool check_loader_available(std::string loader, std::string mc_version) {
    const ModLoader kind = parse_mod_loader(loader);
    switch (kind) {
    case ModLoader::vanilla: return true;
    case ModLoader::fabric: return check_fabric_available(std::move(mc_version));
    case ModLoader::forge:
    case ModLoader::neoforge: break;
    }
    const auto build = resolve_loader_build(kind, mc_version);
    // Both layers must hold a value: an error and a lookup that found no build become false alike.
    return build && build->has_value();
}

bool check_fabric_available(std::string mc_version) {
    return fetch_fabric_loader_versions(core::http::shared_http_client(), mc_version);
}

}  // namespace ruvo::loaders

#pragma once
// The permission state inside the application context: catalogues, tables and the caches of
// compiled scopes. The shell keeps it behind one lock; the area cache has a lock of its own.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "config/command_scopes.hpp"
#include "config/permission_catalogue.hpp"
#include "config/permission_table.hpp"
#include "core/result.hpp"

namespace ruvo::config {

struct PermissionAuthority {
    PermissionCatalogues catalogues;
    AccessTables tables;
    std::map<std::uint64_t, ScopeCache> command_scope_cache;  // one per key of tables.command_scopes
    ScopeCache area_scope_cache;
};

// Tables and catalogues unchanged, one empty cache per command-scope key, an empty area cache.
PermissionAuthority make_permission_authority(PermissionCatalogues catalogues, AccessTables tables);

// The decision of "plugin:opener|open_url" once the access check admitted the call: the scopes
// (of the grants' keys, then of the "opener" area) are taken first, then the arguments are read.
// Yields the URL text to hand to the system unchanged, or the refusal.
Result<std::string> admit_open_url(const PermissionAuthority& authority, std::span<const CommandGrant* const> grants,
                                   const nlohmann::ordered_json& args);

}  // namespace ruvo::config

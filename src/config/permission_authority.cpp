/*
 * Decides whether a URL may be opened. The scopes behind the caller's grants and the opener area
 * are fetched in compiled form through the caches, the arguments are read, and the URL passes only
 * if the collected scopes admit it. An authority has to come from make_permission_authority, which
 * prepares the caches that the decision looks up.
 */
#include "config/permission_authority.hpp"

#include <vector>

namespace ruvo::config {
namespace {

constexpr std::string_view opener_area = "opener";

// The command part of the scope (per grant key), then the area part.
Result<std::vector<std::shared_ptr<const UrlScope>>> gather_scopes(const PermissionAuthority& authority,
                                                                   std::span<const CommandGrant* const> grants) {
    std::vector<std::shared_ptr<const UrlScope>> parts;
    for (const CommandGrant* grant : grants) {
        // A grant without a key adds no scope of its own; the area part below still applies.
        if (!grant->scope_key) continue;
        const auto record = authority.tables.command_scopes.find(*grant->scope_key);
        const auto cache = authority.command_scope_cache.find(*grant->scope_key);
        if (record == authority.tables.command_scopes.end() || cache == authority.command_scope_cache.end()) continue;
        auto scope = cache->second.url_scope("", record->second);
        // One scope that fails to compile refuses the whole call, rather than being left out of
        // the decision.
        if (!scope) return std::unexpected(scope.error());
        parts.push_back(std::move(*scope));
    }
    const ScopeRecord no_scope;
    // An area without a record is treated as an empty scope, so a successful result has at least
    // one part.
    const auto area = authority.tables.area_scopes.find(opener_area);
    auto scope = authority.area_scope_cache.url_scope(
        opener_area, area == authority.tables.area_scopes.end() ? no_scope : area->second);
    if (!scope) return std::unexpected(scope.error());
    parts.push_back(std::move(*scope));
    return parts;
}

}  // namespace

PermissionAuthority make_permission_authority(PermissionCatalogues catalogues, AccessTables tables) {
    PermissionAuthority authority{std::move(catalogues), std::move(tables), {}, {}};
    // The caches are made up front because admit_open_url sees a const authority and cannot add
    // entries. The loop reads authority.tables, since the parameter has already been moved from.
    for (const auto& [key, record] : authority.tables.command_scopes) authority.command_scope_cache.try_emplace(key);
    return authority;
}

Result<std::string> admit_open_url(const PermissionAuthority& authority, std::span<const CommandGrant* const> grants,
                                   const nlohmann::ordered_json& args) {
    auto parts = gather_scopes(authority, grants);
    if (!parts) return std::unexpected(parts.error());
    auto read = read_open_url_args(args);
    if (!read) return std::unexpected(read.error());
    std::vector<const UrlScope*> views;
    // These are borrowed pointers; `parts` keeps the scopes alive until the decision is made.
    for (const auto& part : *parts) views.push_back(part.get());
    if (!url_scope_admits(views, read->url, read->with)) return fail(open_url_refusal(*read));
    return std::move(read->url);
}

}  // namespace ruvo::config

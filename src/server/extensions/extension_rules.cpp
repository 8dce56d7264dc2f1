/*
 * Decides which content fits a server and whether a set of records is consistent, working only on
 * the values passed in. A kind and engine give the accepted loader tags, which
 * check_release_compatibility then matches against a release. check_extension_set looks at enabled
 * records and compares them only within one scope.
 */
#include "server/extensions/extension_rules.hpp"

#include <algorithm>

namespace ruvo::server {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

// An absent environment, or a value not listed here, does not count against the release.
bool refused_environment(const std::optional<std::string>& environment) {
    return environment && (*environment == "client_only" || *environment == "singleplayer_only" ||
                           *environment == "client_only_server_optional");
}

// The first enabled record of the project in the scope.
const Extension* enabled_provider(const std::vector<Extension>& records, std::string_view project_id,
                                  const std::optional<std::string>& world) {
    for (const auto& record : records) {
        if (record.enabled && record.project_id == project_id && same_scope(record.world, world)) return &record;
    }
    return nullptr;
}

// A required project must be enabled in the record's own scope; a disabled copy or one in another
// world does not count. A pin must match exactly: if the record pins B to v1 and the enabled B is
// v2, the check fails.
Result<void> check_requirements(const std::vector<Extension>& records, const Extension& record) {
    for (const auto& required : record.requires_) {
        const auto* provider = enabled_provider(records, required, record.world);
        if (!provider) return fail(std::string(missing_dependency_text));
        const auto pin = record.required_versions.find(required);
        if (pin != record.required_versions.end() && pin->second != provider->version_id) {
            return fail(std::string(pinned_version_differs_text));
        }
    }
    return {};
}

Result<void> check_conflicts(const std::vector<Extension>& records, const Extension& record) {
    for (const auto& other : records) {
        if (!other.enabled || !same_scope(other.world, record.world)) continue;
        // Both lists are searched, so it is enough that one of the two projects declares the
        // conflict.
        if (contains(record.incompatible, other.project_id) || contains(other.incompatible, record.project_id)) {
            return fail(std::string(projects_conflict_text));
        }
    }
    return {};
}

}  // namespace

// Datapacks suit any engine. Paper also takes releases tagged for Spigot or Bukkit, Spigot those
// for Bukkit, while a mod loader takes only its own tag. Other pairs, such as a plugin on Fabric,
// fall through to the failure.
Result<std::vector<std::string>> content_kinds_for_software(std::string_view engine, std::string_view kind) {
    using Tags = std::vector<std::string>;
    if (kind == "datapack") return Tags{"datapack"};
    if (kind == "plugin") {
        if (engine == "paper") return Tags{"paper", "spigot", "bukkit"};
        if (engine == "spigot") return Tags{"spigot", "bukkit"};
    }
    if (kind == "mod" && (engine == "forge" || engine == "neoforge" || engine == "fabric")) {
        return Tags{std::string(engine)};
    }
    return fail(std::string(unsupported_content_kind_text));
}

Result<void> check_release_compatibility(const modrinth::Version& release, std::string_view minecraft_version,
                                         const std::vector<std::string>& accepted_loaders) {
    const bool suits = contains(release.game_versions, minecraft_version) &&
                       std::ranges::any_of(release.loaders, [&](const auto& tag) { return contains(accepted_loaders, tag); }) &&
                       !refused_environment(release.environment);
    if (!suits) return fail(std::string(incompatible_release_text));
    return {};
}

Result<void> check_extension_set(const std::vector<Extension>& records) {
    for (const auto& record : records) {
        if (!record.enabled) continue;
        if (auto met = check_requirements(records, record); !met) return met;
        if (auto clear = check_conflicts(records, record); !clear) return clear;
    }
    return {};
}

bool is_modrinth_id(std::string_view id) {
    if (id.empty() || id.size() > 80) return false;
    // Plain ranges keep the test independent of the locale and refuse non-ASCII bytes.
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

Result<void> check_modrinth_id(std::string_view id) {
    if (!is_modrinth_id(id)) return fail(std::string(invalid_project_id_text));
    return {};
}

bool is_modrinth_record(const Extension& record) {
    return !record.local && !record.project_id.starts_with("cf-") && !record.project_id.starts_with("local-");
}

// Two empty scopes are equal, which puts plugins and mods of a server in one scope.
bool same_scope(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

std::string content_folder(std::string_view kind, const std::optional<std::string>& world) {
    if (kind == "plugin") return "plugins";
    if (kind == "mod") return "mods";
    return world.value_or("world") + "/datapacks";
}

std::string_view content_file_ending(std::string_view kind) { return kind == "datapack" ? ".zip" : ".jar"; }

}  // namespace ruvo::server

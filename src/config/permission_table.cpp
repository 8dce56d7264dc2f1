/*
 * Flattens each window's permission list into tables from full command name to grants. For one
 * window, the resolver compiles the label, expands identifiers recursively through sets down to
 * single permissions, gathers the command names, and then writes one grant per name. Scope entries
 * met on the way go straight to the area scopes. The first error ends the run, and no partly
 * filled tables are returned.
 */
#include "config/permission_table.hpp"

#include <set>

#include <fmt/format.h>

namespace ruvo::config {
namespace {

// Sets, so a command reached through several permissions still gives the window one grant per
// table. A command may be in both; nothing here drops one in favour of the other.
struct Reached {
    std::set<std::string> allowed;  // full command names
    std::set<std::string> denied;
};

// Lives for one whole run: `visited_` starts afresh for each window, while `scoped_` carries over.
// It holds references, so the catalogues and tables must outlive it.
class Resolver {
public:
    Resolver(const PermissionCatalogues& catalogues, AccessTables& tables) : catalogues_(catalogues), tables_(tables) {}

    Result<void> window(const WindowPermissions& window) {
        auto pattern = LabelPattern::compile(window.label);
        if (!pattern) return std::unexpected(pattern.error());
        Reached reached;
        // Without this, a second window holding "core:default" would find it already visited and
        // get no grants from it.
        visited_.clear();
        for (const auto identifier : window.permissions) {
            // The empty home means that a window's own list needs qualified identifiers; a bare
            // one is looked up in a catalogue named "" and fails.
            if (auto expanded = expand(identifier, "", reached); !expanded) return expanded;
        }
        grant(tables_.allowed, reached.allowed, *pattern);
        grant(tables_.denied, reached.denied, *pattern);
        return {};
    }

private:
    static void grant(CommandPermissionTable& table, const std::set<std::string>& names, const LabelPattern& pattern) {
        // The grants made here have no scope key and no webview patterns: they match by window
        // label and apply to the program's own pages.
        for (const auto& name : names) table[name].push_back(CommandGrant{std::nullopt, {pattern}, {}, LocalGrant{}});
    }

    // `identifier` is "catalogue:id", or a bare id of `home` when it has no ":".
    Result<void> expand(std::string_view identifier, std::string_view home, Reached& reached) {
        // The last colon splits, because catalogue names may contain one:
        // "core:window:allow-close" gives "core:window" and "allow-close".
        const auto colon = identifier.rfind(':');
        const auto catalogue_name = colon == std::string_view::npos ? home : identifier.substr(0, colon);
        const auto id = colon == std::string_view::npos ? identifier : identifier.substr(colon + 1);
        const auto full = fmt::format("{}:{}", catalogue_name, id);
        // Marked before expansion, so sets that name each other end the recursion and repeated
        // members cost nothing.
        if (!visited_.insert(full).second) return {};
        const auto catalogue = catalogues_.find(catalogue_name);
        if (catalogue == catalogues_.end()) return fail(fmt::format("unknown permission `{}`", identifier));
        // Sets are tried first, so a set hides a permission with the same identifier.
        if (const auto set = catalogue->second.sets.find(id); set != catalogue->second.sets.end()) {
            for (const auto& member : set->second) {
                // The set's own catalogue becomes the home: "allow-title" inside
                // "core:window:default" resolves in "core:window" and ends as
                // "plugin:window|title".
                if (auto expanded = expand(member, catalogue_name, reached); !expanded) return expanded;
            }
            return {};
        }
        const auto permission = catalogue->second.permissions.find(id);
        if (permission == catalogue->second.permissions.end()) {
            return fail(fmt::format("unknown permission `{}`", identifier));
        }
        add(area_of_catalogue(catalogue_name), permission->second, full, reached);
        return {};
    }

    void add(std::string_view area, const Permission& permission, const std::string& full, Reached& reached) {
        for (const auto& command : permission.allow_commands) reached.allowed.insert(fmt::format("plugin:{}|{}", area, command));
        for (const auto& command : permission.deny_commands) reached.denied.insert(fmt::format("plugin:{}|{}", area, command));
        // A permission's scope entries join its area's scope once, however many windows hold it.
        if (permission.scope && scoped_.insert(full).second) {
            auto& scope = tables_.area_scopes[std::string(area)];
            scope.allow.insert(scope.allow.end(), permission.scope->allow.begin(), permission.scope->allow.end());
            scope.deny.insert(scope.deny.end(), permission.scope->deny.begin(), permission.scope->deny.end());
        }
    }

    const PermissionCatalogues& catalogues_;
    AccessTables& tables_;
    std::set<std::string> visited_;  // of the window being resolved
    // Full identifiers whose scope entries were already copied, across all windows of the run.
    std::set<std::string> scoped_;
};

}  // namespace

std::vector<WindowPermissions> program_window_permissions() {
    return {
        {"main",
         {"core:default", "autostart:default", "deep-link:default", "dialog:default", "opener:default",
          "process:default", "updater:default", "core:webview:allow-create-webview-window",
          "core:window:allow-center", "core:window:allow-close", "core:window:allow-create",
          "core:window:allow-minimize", "core:window:allow-set-focus", "core:window:allow-set-title",
          "core:window:allow-start-dragging"}},
        {"microsoft-login", {"core:default"}},
        {"server-overview",
         {"core:default", "core:window:allow-close", "core:window:allow-minimize", "core:window:allow-set-title",
          "core:window:allow-start-dragging", "core:window:allow-toggle-maximize"}},
    };
}

Result<AccessTables> resolve_access_tables(const PermissionCatalogues& catalogues,
                                           std::span<const WindowPermissions> windows) {
    AccessTables tables;
    Resolver resolver(catalogues, tables);
    for (const auto& window : windows) {
        if (auto resolved = resolver.window(window); !resolved) return std::unexpected(resolved.error());
    }
    return tables;
}

}  // namespace ruvo::config

/*
 * Builds the permission catalogues from plain lists of command names. Each list entry becomes a
 * CatalogueSource, make_catalogue expands it into allow and deny permissions plus a "default" set,
 * and add_special_permissions then adds the entries that do not follow that pattern. The "core"
 * catalogue stands apart: it holds no permissions, just a default set that points to the defaults
 * of the core areas.
 */
#include "config/permission_catalogue.hpp"

#include <algorithm>
#include <string_view>

namespace ruvo::config {
namespace {

using Names = std::vector<std::string_view>;

// The raw material of one catalogue. The views refer to string literals, so copying the lists
// around is harmless to their lifetime.
struct CatalogueSource {
    std::string_view name;
    Names commands;
    Names default_commands;   // the default set allows these
    // Written as finished identifiers such as "allow-ask", not as command names, because
    // make_catalogue copies them unchanged.
    Names default_extra = {};  // further members of the default set
};

// Keeps the order of `commands`. A name in `left_out` that is not among the commands has no
// effect, so a misspelt exclusion leaves its command in the result.
Names all_but(const Names& commands, const Names& left_out) {
    Names kept;
    std::ranges::copy_if(commands, std::back_inserter(kept),
                         [&](std::string_view c) { return std::ranges::find(left_out, c) == left_out.end(); });
    return kept;
}

// Command names use underscores and identifiers use hyphens: "allow" and "set_title" give
// "allow-set-title".
std::string permission_id(std::string_view verb, std::string_view command) {
    std::string id = std::string(verb) + "-" + std::string(command);
    std::ranges::replace(id, '_', '-');
    return id;
}

std::vector<CatalogueSource> core_area_sources() {
    // A name added here also joins the window default set, unless window_default below leaves it
    // out.
    const Names window_commands = {
        "activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
        "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
        "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point",
        "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "set_focus",
        "set_fullscreen", "set_title", "start_dragging", "theme", "title", "toggle_maximize"};

    // The default set takes all of these but "create_webview_window", which a window has to be
    // given by its own identifier, as "main" is in program_window_permissions.
    const Names webview_commands = {"create_webview_window", "get_all_webviews", "internal_toggle_devtools",
                                    "webview_position", "webview_size"};

    const Names menu_commands = {
        "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"};

    const Names tray_commands = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                 "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                 "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
    const Names app = {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                       "shell_version", "supports_multiple_windows", "version"};
    const Names event = {"emit", "emit_to", "listen", "unlisten"};
    const Names image = {"from_bytes", "from_path", "new", "rgba", "size"};
    const Names path = {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                        "resolve_directory"};
    // Window commands that change a window's shape or life stay out of every window's default.
    const Names window_default = all_but(window_commands, {"center", "close", "create", "minimize", "set_focus",
                                                           "set_fullscreen", "set_title", "start_dragging",
                                                           "toggle_maximize"});
    return {
        {"core:app", app, app},
        {"core:event", event, event},
        {"core:image", image, image},
        {"core:menu", menu_commands, menu_commands},
        {"core:path", path, path},
        {"core:resources", {"close"}, {"close"}},
        {"core:tray", tray_commands, tray_commands},
        {"core:webview", webview_commands, all_but(webview_commands, {"create_webview_window"})},
        {"core:window", window_commands, window_default},
    };
}

// Here the default sets equal the full command lists except for "opener", where "open_path" is
// left out and has to be granted by name. The extra members name permissions that
// add_special_permissions creates.
std::vector<CatalogueSource> plugin_sources() {
    const Names autostart = {"disable", "enable", "is_enabled"};
    const Names dialog = {"message", "open", "save"};
    const Names process = {"exit", "restart"};
    const Names updater = {"check", "download", "download_and_install", "install"};
    return {
        {"autostart", autostart, autostart},
        {"deep-link", {"get_current"}, {"get_current"}},
        {"dialog", dialog, dialog, {"allow-ask", "allow-confirm"}},
        {"opener", {"open_path", "open_url", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"},
         {"allow-default-urls"}},
        {"process", process, process},
        {"updater", updater, updater},
    };
}

// For "close" in "core:window" this makes "allow-close" and "deny-close", both listing the command
// "close" in its original spelling. The "default" set gets "allow-" identifiers for the default
// commands, then the extras.
PermissionCatalogue make_catalogue(const CatalogueSource& source) {
    PermissionCatalogue catalogue;
    for (const auto command : source.commands) {
        // The command keeps its underscores here, since the access tables are keyed by the real
        // command name; only the identifier is rewritten.
        catalogue.permissions[permission_id("allow", command)].allow_commands.emplace_back(command);
        catalogue.permissions[permission_id("deny", command)].deny_commands.emplace_back(command);
    }
    // The set is created even when it would have no members, so "<catalogue>:default" can be
    // resolved for each catalogue built here.
    auto& default_set = catalogue.sets["default"];
    for (const auto command : source.default_commands) default_set.push_back(permission_id("allow", command));
    default_set.insert(default_set.end(), source.default_extra.begin(), source.default_extra.end());
    return catalogue;
}

// Dialog questions are messages with buttons; the opener's default URLs carry its scope.
void add_special_permissions(PermissionCatalogues& catalogues) {
    // at() throws when the catalogue is absent, so this has to run after both source lists have
    // been added.
    auto& dialog = catalogues.at("dialog").permissions;
    for (const std::string_view kind : {"ask", "confirm"}) {
        // "allow-ask", "allow-confirm" and "allow-message" all list the same command, so granting
        // one of them grants "message" itself. The deny forms overlap in the same way.
        dialog[permission_id("allow", kind)].allow_commands = {"message"};
        dialog[permission_id("deny", kind)].deny_commands = {"message"};
    }
    // This permission carries URL patterns but no command. The right to call "open_url" comes from
    // "allow-open-url", which the opener's default set names beside it.
    ScopeRecord urls;
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        urls.allow.push_back({{"url", pattern}});
    }
    catalogues.at("opener").permissions["allow-default-urls"].scope = std::move(urls);
}

}  // namespace

std::string_view area_of_catalogue(std::string_view catalogue) {
    // 5 is the length of "core:". The bare name "core" lacks the colon and is returned unchanged.
    return catalogue.starts_with("core:") ? catalogue.substr(5) : catalogue;
}

PermissionCatalogues shell_permission_catalogues() {
    PermissionCatalogues catalogues;
    PermissionCatalogue core;
    // A reference into `core`, so the set has to be filled before `core` is moved into the map
    // below.
    auto& core_default = core.sets["default"];
    // The order in which the core's default set names its areas.
    for (const char* area : {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
        // Members such as "core:path:default" are fully qualified because they lie in other
        // catalogues; a bare identifier would be sought in "core" itself.
        core_default.push_back(std::string("core:") + area + ":default");
    }
    catalogues.emplace("core", std::move(core));
    // emplace keeps an existing entry, so of two sources with the same name the first would win.
    for (const auto& source : core_area_sources()) catalogues.emplace(source.name, make_catalogue(source));
    for (const auto& source : plugin_sources()) catalogues.emplace(source.name, make_catalogue(source));
    add_special_permissions(catalogues);
    return catalogues;
}

}  // namespace ruvo::config

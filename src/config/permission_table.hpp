#pragma once
// Which window may call which shell command: the allowed and denied tables, resolved from each
// window's permission list over the shell's catalogues, and the scope stores beside them.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/label_pattern.hpp"
#include "config/permission_catalogue.hpp"
#include "config/scope_record.hpp"
#include "core/result.hpp"

namespace ruvo::config {

struct LocalGrant {};  // the calling page is one of the program's own
struct RemoteGrant {
    LabelPattern url;  // the calling page's URL must match
};
using GrantContext = std::variant<LocalGrant, RemoteGrant>;

struct CommandGrant {
    std::optional<std::uint64_t> scope_key;  // into AccessTables::command_scopes
    std::vector<LabelPattern> window_patterns;
    std::vector<LabelPattern> webview_patterns;
    GrantContext context;
};

// "plugin:<area>|<command>" to its grants, in window order; names compare byte for byte.
using CommandPermissionTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct AccessTables {
    CommandPermissionTable allowed;
    CommandPermissionTable denied;
    std::map<std::uint64_t, ScopeRecord> command_scopes;
    std::map<std::string, ScopeRecord, std::less<>> area_scopes;  // by area name
    bool check_app_commands = false;  // whether the program's own commands need grants too
};

// One window label and the permissions it holds ("core:default", "core:window:allow-close", …).
struct WindowPermissions {
    std::string_view label;
    std::vector<std::string_view> permissions;
};

// The three labels that hold shell commands: "main", "microsoft-login", "server-overview".
std::vector<WindowPermissions> program_window_permissions();

// Resolves every window's permissions into grants, in window order; scope entries of the
// permissions reached go to their area's scope. An unknown identifier or a label that does not
// compile as a pattern fails.
Result<AccessTables> resolve_access_tables(const PermissionCatalogues& catalogues,
                                           std::span<const WindowPermissions> windows);

}  // namespace ruvo::config

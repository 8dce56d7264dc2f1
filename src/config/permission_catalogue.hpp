#pragma once
// The shell's permission catalogues: per command area, the permissions that allow or deny each
// command, and the area's default set.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/scope_record.hpp"

namespace ruvo::config {

struct Permission {
    std::vector<std::string> allow_commands;
    std::vector<std::string> deny_commands;
    std::optional<ScopeRecord> scope;
};

struct PermissionCatalogue {
    std::map<std::string, Permission, std::less<>> permissions;  // "allow-set-title", "deny-set-title", …
    // Named sets ("default"); members are identifiers of this catalogue, or "catalogue:identifier".
    std::map<std::string, std::vector<std::string>, std::less<>> sets;
};

// Catalogue name ("core:window", "opener", …) to catalogue; the area is the name less "core:".
using PermissionCatalogues = std::map<std::string, PermissionCatalogue, std::less<>>;

// The sixteen catalogues of the shell's command areas.
PermissionCatalogues shell_permission_catalogues();

// "core:window" -> "window"; plugin areas keep their name.
std::string_view area_of_catalogue(std::string_view catalogue);

}  // namespace ruvo::config

#pragma once
// The game rules the owner may edit for a world of one Minecraft version. The game renamed its
// rules in 1.21.11 (keepInventory became minecraft:keep_inventory), so both name sets are kept.

#include <cstdint>
#include <string_view>
#include <vector>

#include "server/files/schema_entry.hpp"

namespace ruvo::server {

// The whole-number pieces between the dots ("1.21.5-rc1" gives 1, 21).
std::vector<std::uint32_t> version_components(std::string_view version);

// The first three of those, 0 for each one missing: what the schemas' version checks compare.
struct SchemaVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
};
SchemaVersion schema_version(std::string_view version);

// 1.21.11 and later, and the year-numbered versions (26.1, ...).
bool uses_namespaced_game_rules(std::string_view version);

// Before 1.21.9, pvp and a few others were server properties rather than game rules.
bool pvp_is_server_property(std::string_view version);

std::vector<SchemaEntry> game_rule_schema(std::string_view version);

}  // namespace ruvo::server

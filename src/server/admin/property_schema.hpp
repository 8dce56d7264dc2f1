#pragma once
// The server.properties keys the owner may edit, per Minecraft version. Keys the local hosting
// sets itself (server-ip, server-port, online-mode, ...) are not among them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/files/schema_entry.hpp"

namespace ruvo::server {

SchemaEntry new_schema_entry(std::string_view key, std::string_view label, std::string_view kind,
                             std::string_view default_value, std::int64_t min, std::int64_t max,
                             std::vector<std::string> options, std::string_view note);

// The eight keys, always, in their order.
nlohmann::ordered_json serialize_schema_entry(const SchemaEntry& entry);

// The editable properties in display order. From 1.21.9 on, pvp and five more are game rules.
std::vector<SchemaEntry> server_properties_schema(std::string_view version);

}  // namespace ruvo::server

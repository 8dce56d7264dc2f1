#pragma once
// One snapshot of what the administration screen edits: the editable properties and every
// current value, the game rules with the world's values, and the three player lists. Reads
// only; no lock and no file guard (every server file is replaced whole by a rename).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "server/files/player.hpp"
#include "server/files/schema_entry.hpp"

namespace ruvo::server {

struct AdminStatus {
    std::vector<SchemaEntry> schema;
    std::map<std::string, std::string> properties;
    std::vector<SchemaEntry> rule_schema;
    std::map<std::string, std::string> rules;
    std::vector<Player> whitelist;
    std::vector<Player> administrators;
    std::vector<Player> banned;
};

constexpr auto json_fields(json::For<AdminStatus>) {
    using json::field;
    return json::record<AdminStatus>("AdminStatus", field("schema", &AdminStatus::schema),
                                     field("properties", &AdminStatus::properties),
                                     field("rule_schema", &AdminStatus::rule_schema), field("rules", &AdminStatus::rules),
                                     field("whitelist", &AdminStatus::whitelist),
                                     field("administrators", &AdminStatus::administrators),
                                     field("banned", &AdminStatus::banned))
        .object_only();
}

// Blocking. Only the world's own metadata may be missing or broken; any other read fails it.
Result<AdminStatus> read_admin_status(const std::filesystem::path& server_dir);

// The command, on the blocking pool.
Result<AdminStatus> local_server_admin_status(core::AppHandle& app);

}  // namespace ruvo::server

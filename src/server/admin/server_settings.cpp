/*
 * Edits are merged in memory over the pairs read from the properties file, and every check on
 * them, on the name and on the memory comes before the first write, so a refused value leaves both
 * files as they were. The properties are written first, then the server configuration. The shared
 * state is reloaded last, once both writes have succeeded.
 */
#include "server/admin/server_settings.hpp"

#include <algorithm>

#include "server/admin/property_schema.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_properties.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/files/setting_value.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

namespace {

// The edits merged into the file's pairs; the first refused key (in byte order) ends it.
Result<void> apply_edits(const std::map<std::string, std::string>& edits, std::string_view version,
                         std::map<std::string, std::string>& working) {
    const auto schema = server_properties_schema(version);
    for (const auto& [key, value] : edits) {
        const auto entry = std::find_if(schema.begin(), schema.end(), [&](const SchemaEntry& e) { return e.key == key; });
        if (entry == schema.end()) return fail(std::string(property_not_editable_text));
        if (auto valid = check_schema_value(*entry, value); !valid) return valid;
        // Replaces a pair the file already has and adds one it lacks; pairs without an edit stay.
        working.insert_or_assign(key, value);
    }
    return {};
}

}  // namespace

Result<void> save_server_settings(const std::filesystem::path& server_dir, LocalServerState& state,
                                  const std::map<std::string, std::string>& properties, std::uint16_t memory_mb,
                                  const std::string& name) {
    auto guard = ensure_server_stopped(state);
    if (!guard) return fail(std::move(guard.error()));
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    // The new name and memory are checked together with the version and port already on record,
    // because one validator covers all four.
    if (auto valid = validate_server_config(name, config->version, memory_mb, config->port); !valid) return valid;
    auto working = read_server_properties(server_dir);
    if (!working) return fail(std::move(working.error()));
    if (auto applied = apply_edits(properties, config->version, *working); !applied) return applied;
    if (auto written = write_server_properties(server_dir, *working); !written) return written;
    // The other fields go back to the file as they were loaded.
    config->name = name;
    config->memory_mb = memory_mb;
    if (auto written = write_server_config(server_dir, *config); !written) return written;
    reload_server_config(state, server_dir);
    return {};
}

}  // namespace ruvo::server

#include "server/admin/server_settings.hpp"

#include "server/config/server_config.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

namespace {

// No key is editable until the property table exists.
Result<void> check_properties(const std::map<std::string, std::string>& properties) {
    if (!properties.empty()) return fail(std::string(property_not_editable_text));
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
    if (auto valid = validate_server_config(name, config->version, memory_mb, config->port); !valid) return valid;
    if (auto editable = check_properties(properties); !editable) return editable;
    config->name = name;
    config->memory_mb = memory_mb;
    if (auto written = write_server_config(server_dir, *config); !written) return written;
    reload_server_config(state, server_dir);
    return {};
}

}  // namespace ruvo::server

/*
 * Picks the relay configuration for a sharing session, from the environment or else from the
 * stored setup. Both ways first load the local server's config, because its port goes into the
 * result. Nothing is kept here between calls, so a later call can give another answer once files,
 * variables or the active account change.
 */
#include "hosting/sharing/hosting_config.hpp"

#include <cstdlib>

#include "hosting/account_change.hpp"
#include "hosting/sharing/sharing_setup.hpp"
#include "server/config/server_config.hpp"
#include "server/files/bounded_read.hpp"
#include "server/state/local_server_dir.hpp"

namespace ruvo::hosting {
namespace {

bool environment_mode() {
    for (const char* name : {"RUVO_LOCAL_HOSTING_URL", "RUVO_LOCAL_HOSTING_HOST", "RUVO_LOCAL_HOSTING_TOKEN"})
        if (std::getenv(name) != nullptr) return true;  // an empty value counts as present
    return false;
}

}  // namespace

Result<relay::RelayConfig> resolve_hosting_config(const core::AppHandle& app) {
    auto dir = server::local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto config = server::load_server_config(*dir);
    if (!config) return fail(std::move(config.error()));
    // Variables that give no valid config end the call with an error; the stored setup is not
    // tried as a fallback.
    if (environment_mode()) {
        auto from_env = relay::local_hosting_config_from_env(config->port);
        if (!from_env) return fail(std::string(environment_invalid_text));
        return from_env;
    }
    auto path = sharing_setup_path(app, config->id);
    if (!path) return fail(std::move(path.error()));
    auto bytes = server::read_server_file_bounded(*path, sharing_setup_limit);
    if (!bytes) return fail(std::string(import_setup_text));
    auto imported = import_sharing_setup(*bytes, config->id, config->port);
    if (!imported) return fail(std::move(imported.error()));
    // A setup that names no owner skips this check. With an owner, having no active account fails
    // the same way as having a different one.
    if (imported->profile.owner_uuid) {
        auto active = active_account_for_hosting(&app);
        if (!active) return fail(std::move(active.error()));
        if (!*active || **active != *imported->profile.owner_uuid) return fail(std::string(other_owner_text));
    }
    return std::move(imported->config);
}

}  // namespace ruvo::hosting

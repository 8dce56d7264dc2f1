#pragma once
// The front end's seven commands of the local server's extensions. The change runs on the
// calling thread; the others run whole on the blocking pool. Those that change files refuse
// once the application is closing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

Result<std::vector<Extension>> local_server_extensions(core::AppHandle& app);

Result<void> local_server_extension_change(core::AppHandle& app, LocalServerState& state, std::string project_id,
                                           std::optional<std::string> world, std::string action);

Result<nlohmann::ordered_json> local_server_extension_search(core::AppHandle& app, std::string kind, std::string query,
                                                             std::uint32_t offset, std::optional<std::string> engine);

// `world`: a datapack goes into that world instead of the active one (an update in its own world).
Result<void> local_server_extension_install(core::AppHandle& app, LocalServerState& state, std::string kind,
                                            std::string project_id, std::optional<std::string> world);

Result<void> local_server_extension_import(core::AppHandle& app, LocalServerState& state, std::string kind,
                                           std::string source);

Result<void> local_server_extension_install_cf(core::AppHandle& app, LocalServerState& state, std::string kind,
                                               std::uint64_t mod_id, std::uint64_t file_id, std::string url,
                                               std::string sha1, std::string title, std::optional<std::string> icon_url);

Result<std::vector<std::string>> local_server_extension_updates(core::AppHandle& app);

}  // namespace ruvo::server

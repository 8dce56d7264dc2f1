#pragma once
// Saving the settings of a stopped server. The table of editable server.properties keys is not
// built yet, so only the name and the memory change; every property key is refused.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view property_not_editable_text = "This property is managed by RUVO or is not editable here.";

// Blocking. Holds the file guard throughout; writes ruvo-server.json and reloads it into `state`.
Result<void> save_server_settings(const std::filesystem::path& server_dir, LocalServerState& state,
                                  const std::map<std::string, std::string>& properties, std::uint16_t memory_mb,
                                  const std::string& name);

}  // namespace ruvo::server

#pragma once
// Saving the settings page of a stopped server: its name, its memory and the editable
// server.properties values, all checked before anything is written.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view property_not_editable_text = "This property is managed by RUVO or is not editable here.";

// Blocking. Holds the file guard throughout. Rewrites server.properties whole (keys in byte
// order, comments gone, keys outside the schema kept), then ruvo-server.json, and reloads the
// configuration into `state`.
Result<void> save_server_settings(const std::filesystem::path& server_dir, LocalServerState& state,
                                  const std::map<std::string, std::string>& properties, std::uint16_t memory_mb,
                                  const std::string& name);

}  // namespace ruvo::server

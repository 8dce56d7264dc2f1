#pragma once
// The front end's commands on the game instance list. Each answers the whole list after the
// change; an instances.json that is there but could not be read is never written over.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "settings/instances.hpp"

namespace ruvo::settings {

inline constexpr std::string_view game_instance_changed_event = "game-instance:changed";

InstancesConfig get_game_instances(core::AppHandle& app);
Result<InstancesConfig> add_game_instance(core::AppHandle& app, std::string_view name, std::string_view path);
Result<InstancesConfig> remove_game_instance(core::AppHandle& app, std::string_view id);
Result<InstancesConfig> rename_game_instance(core::AppHandle& app, std::string_view id, std::string_view name);
Result<InstancesConfig> set_active_game_instance(core::AppHandle& app, std::string_view id);

// "inst-{now_ms}", counting up while an instance already has that id.
std::string unique_instance_id(const InstancesConfig& config, std::uint64_t now_ms);

// Compact, the commands' answer.
std::string serialize_instances_config(const InstancesConfig& config);

}  // namespace ruvo::settings

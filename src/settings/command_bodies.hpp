#pragma once
// The settings' bodies of front-end commands (see core/command_body.hpp).

#include <string>
#include <tuple>

#include "core/command_body.hpp"
#include "settings/app_icon.hpp"
#include "settings/graphics_backend.hpp"
#include "settings/instance_commands.hpp"
#include "settings/settings_commands.hpp"
#include "settings/system_info.hpp"

namespace ruvo::settings {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("get_settings", &get_settings),
    core::command_body("save_settings", &save_settings),
    core::command_body("get_game_instances", &get_game_instances),
    core::command_body("add_game_instance",
                       +[](core::AppHandle& app, std::string name, std::string path) {
                           return add_game_instance(app, name, path);
                       }),
    core::command_body("remove_game_instance",
                       +[](core::AppHandle& app, std::string id) { return remove_game_instance(app, id); }),
    core::command_body("rename_game_instance",
                       +[](core::AppHandle& app, std::string id, std::string name) {
                           return rename_game_instance(app, id, name);
                       }),
    core::command_body("set_active_game_instance",
                       +[](core::AppHandle& app, std::string id) { return set_active_game_instance(app, id); }),
    core::command_body("graphics_backend_state",
                       +[](std::string version_id) { return graphics_backend_state(version_id); }),
    core::command_body("set_graphics_backend",
                       +[](std::string version_id, std::string backend) {
                           return set_graphics_backend(version_id, backend);
                       }),
    core::command_body("get_system_info", &get_system_info),
};

}  // namespace ruvo::settings

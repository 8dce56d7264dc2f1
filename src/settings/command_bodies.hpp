/*
 * Binds front-end command names to the functions that carry them out, in one compile-time table.
 * Functions whose signatures already fit are listed directly; the others sit behind small lambdas
 * that adapt arguments or supply folders and tools. The accent commands are registered as blocking
 * because they wait on files and an external program.
 */
#pragma once
// The settings' bodies of front-end commands (see core/command_body.hpp).

#include <string>
#include <tuple>

#include "core/command_body.hpp"
#include "desktop/accent_commands.hpp"
#include "desktop/video_tools.hpp"
#include "media/default_videos.hpp"
#include "settings/app_icon.hpp"
#include "settings/graphics_backend.hpp"
#include "settings/instances.hpp"
#include "settings/instance_commands.hpp"
#include "settings/settings_commands.hpp"
#include "settings/system_info.hpp"

namespace ruvo::settings {

// A tuple is used because entries with different signatures can have different types. The name
// strings are what the front end calls, so renaming a C++ function must leave them unchanged. The
// leading + turns a captureless lambda into a plain function pointer, the same kind of value as
// &get_settings.
inline constexpr auto command_bodies = std::tuple{
    core::command_body("get_settings", &get_settings),
    core::command_body("save_settings", &save_settings),
    core::command_body("get_game_instances", &get_game_instances),
    core::command_body("add_game_instance",
                       +[](core::AppHandle& app, std::string name, std::string path) {
                           // The lambda owns its strings, so views of them stay valid until the
                           // call returns.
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
                           // The backend arrives as free text and is parsed by
                           // set_graphics_backend, so an unknown name comes back as a failed
                           // result.
                           return set_graphics_backend(version_id, backend);
                       }),
    core::command_body("get_system_info", &get_system_info),
    core::command_body("set_app_icon",
                       +[](core::AppHandle& app, std::string variant) { set_app_icon(app, variant); }),
    // The accents read files and run ffmpeg for up to its time limit per run.
    core::blocking_command_body("extract_background_accent",
                                +[](std::string path) {
                                    return desktop::extract_background_accent(
                                        path, launcher_data_dir() / "backgrounds", desktop::system_video_tools());
                                }),
    core::blocking_command_body("extract_default_video_accent",
                                +[](core::AppHandle& app, std::string filename) {
                                    // The front end sends only a file name;
                                    // default_video_file_path turns it into a path before the
                                    // accent is extracted.
                                    return desktop::extract_default_video_accent(
                                        media::default_video_file_path(app, launcher_data_dir(&app), filename),
                                        desktop::system_video_tools());
                                }),
};

}  // namespace ruvo::settings

#pragma once
// The default videos' bodies of front-end commands (see core/command_body.hpp). They read the
// launcher data folder and the chosen background from the settings, afresh for every call.

#include <tuple>

#include "core/command_body.hpp"
#include "media/default_video_downloader.hpp"
#include "media/default_video_entries.hpp"
#include "media/settings_inputs.hpp"

namespace ruvo::media {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("list_default_videos",
                       +[](core::AppHandle& app) { return list_default_videos(app, settings::launcher_data_dir(&app)); }),
    core::command_body("list_default_video_download_states",
                       +[](core::AppHandle& app) {
                           return list_default_video_download_states(app, settings::launcher_data_dir(&app));
                       }),
    core::command_body("prioritize_default_video_download",
                       +[](core::AppHandle& app, std::string filename) {
                           prioritize_default_video_download(app, downloader_inputs(app), filename);
                       }),
};

}  // namespace ruvo::media

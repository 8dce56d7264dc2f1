#pragma once
// The downloader's view of the settings, for the callers that link them (the start-up and the
// command bodies); media itself does not.

#include "media/default_video_downloader.hpp"
#include "settings/instances.hpp"
#include "settings/settings_file.hpp"

namespace ruvo::media {

inline DownloaderInputs downloader_inputs(core::AppHandle& app) {
    return {.launcher_data_dir = [&app] { return settings::launcher_data_dir(&app); },
            .chosen_background = [&app] { return settings::load_settings(app).background_default_video; }};
}

}  // namespace ruvo::media

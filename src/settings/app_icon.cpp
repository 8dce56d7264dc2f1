#include "settings/app_icon.hpp"

#include <vector>

#include "desktop/app_icon.hpp"
#include "desktop/shortcut_icons.hpp"
#include "platform/known_folders.hpp"
#include "settings/instances.hpp"

namespace ruvo::settings {

std::string normalize_app_icon(std::string_view variant) { return desktop::normalize_app_icon(variant); }

void set_app_icon(core::AppHandle& app, std::string_view variant) {
    std::vector<std::filesystem::path> folders;
    if (const auto home = platform::home_dir()) {
        folders = desktop::user_shortcut_folders(*home, platform::env_folder("XDG_DATA_HOME"),
                                                 platform::env_folder("XDG_CONFIG_HOME"));
    }
    desktop::set_app_icon(app, variant, {launcher_data_dir(&app), std::move(folders), std::nullopt});
}

}  // namespace ruvo::settings

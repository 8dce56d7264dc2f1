#pragma once
// A launcher home in a temporary folder: APPDATA (and HOME) point into it, so the app data
// folder, the default game directory and the launcher data folder all lie inside.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::settings::fixture {

class SettingsEnv : public ::testing::Test {
protected:
    test::TempDir temp;
    const std::filesystem::path app_data = temp / "appdata";
    const std::filesystem::path home = temp / "home";
    test::ScopedEnvSet env{{"APPDATA", app_data.c_str()},
                           {"HOME", home.c_str()},
                           {"USERPROFILE", nullptr},
                           {"XDG_DATA_HOME", nullptr}};
    test::RecordingAppHandle app{app_data / "RUVO"};

    std::filesystem::path ruvo_data() const { return app_data / "RUVO"; }
    std::filesystem::path game_dir() const { return app_data / ".minecraft"; }
    std::filesystem::path launcher_data() const { return game_dir() / "ruvo"; }
    std::filesystem::path settings_file() const { return launcher_data() / "settings.json"; }
    std::filesystem::path transfer_file() const { return launcher_data() / "ruvoui-transpher.json"; }
    std::filesystem::path instances_file() const { return ruvo_data() / "instances.json"; }

};

// The names of the aside copies "{stem}.corrupt-…" of a store in its folder.
std::vector<std::string> aside_copies(const std::filesystem::path& folder, std::string_view stem);

// Writes a whole file, creating its folders.
void write_file(const std::filesystem::path& file, std::string_view bytes);

// tests/settings/golden/<name>.
std::string golden(std::string_view name);

}  // namespace ruvo::settings::fixture

#pragma once
// A test home for the cache and repair work: an app data folder and an active game directory of
// the test's own (named by instances.json), with helpers that lay out what the launcher
// downloads there.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "launch/game_running.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::versions::upkeep_testing {

namespace fs = std::filesystem;

// The launch's running flag set for as long as the object lives.
class GameRunning {
public:
    GameRunning() { launch::MINECRAFT_RUNNING = true; }
    ~GameRunning() { launch::MINECRAFT_RUNNING = false; }
    GameRunning(const GameRunning&) = delete;
    GameRunning& operator=(const GameRunning&) = delete;
};

class UpkeepHome : public test::TempDirTest {
protected:
    UpkeepHome() {
        const nlohmann::json instances = {
            {"active_id", "t"},
            {"instances", {{{"id", "t"}, {"name", "Test"}, {"path", game_dir().string()}}}}};
        temp.write("appdata/instances.json", instances.dump());
    }

    fs::path app_data() const { return temp / "appdata"; }
    fs::path game_dir() const { return temp / "game"; }

    void select_version(std::string_view id) const {
        temp.write("game/ruvo/settings.json", nlohmann::json{{"ram_gb", 4}, {"selected_version", id}}.dump());
    }

    // A folder with one file in it, so that removing it has something to remove.
    fs::path make_folder(const fs::path& folder) const {
        fs::create_directories(folder);
        temp.write(fs::relative(folder / "content.bin", temp.path()).string(), "bytes");
        return folder;
    }

    static bool exists(const fs::path& path) {
        std::error_code ec;
        return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
    }

    test::RecordingAppHandle app{temp / "appdata"};
};

}  // namespace ruvo::versions::upkeep_testing

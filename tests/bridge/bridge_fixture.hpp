#pragma once
// A launcher home in a temporary folder for the bridge: the local server's folder, the active
// game folder's saves with real level.dat files, the server state, the receiver's port in
// RUVO_IPC_PORT and a world-import slot on a clock the test moves.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/http_server.hpp"
#include "hosting/bridge_token.hpp"
#include "hosting/world_import_slot.hpp"
#include "server/state/local_server_state.hpp"
#include "server/worlds_nbt_fixtures.hpp"
#include "server/worlds_server_fixture.hpp"
#include "support/loopback_port.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::hosting::testing {

// A port nothing listens on right now.
inline std::uint16_t unused_loopback_port() { return test::pick_free_loopback_port(); }

class BridgeFixture : public test::TempDirTest {
protected:
    BridgeFixture() { app->states().manage(state); }

    std::filesystem::path app_data() const { return temp / "appdata"; }
    std::filesystem::path saves() const { return app_data() / ".minecraft" / "saves"; }
    std::filesystem::path server_dir() const { return app_data() / "RUVO" / "servers" / "local"; }

    // A singleplayer world whose level.dat fits the test server's version.
    std::filesystem::path save_world(std::string_view folder) const {
        const nlohmann::ordered_json data = {{"LevelName", {{"type", "string"}, {"value", folder}}},
                                             {"DataVersion", {{"type", "int"}, {"value", 4189}}}};
        test::write_nbt_with_peer(saves() / folder / "level.dat", test::level_dat_root(data));
        return saves() / folder;
    }
    void install_server() { server = std::make_unique<test::LocalServerFolder>(temp, server_dir()); }

    void advance(std::chrono::milliseconds by) { clock_ms += by.count(); }
    std::unique_ptr<WorldImportSlot> new_slot() {
        return std::make_unique<WorldImportSlot>(
            [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms.load())); });
    }

    // Headers the mod sends.
    std::string host_value() const { return "127.0.0.1:" + std::to_string(port); }
    std::string bearer() const { return "Bearer " + bridge_token(); }

    std::uint16_t port = unused_loopback_port();
    test::ScopedEnvSet env{{"APPDATA", app_data().c_str()},
                           {"HOME", (temp / "home").c_str()},
                           {"XDG_DATA_HOME", nullptr},
                           {"XDG_CONFIG_HOME", nullptr},
                           {"RUVO_IPC_PORT", std::to_string(port).c_str()},
                           {"VOSMAREL_IPC_PORT", nullptr}};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(app_data() / "RUVO");
    std::shared_ptr<server::LocalServerState> state = std::make_shared<server::LocalServerState>();
    std::unique_ptr<test::LocalServerFolder> server;
    std::atomic<std::int64_t> clock_ms{1'000'000};
    std::unique_ptr<WorldImportSlot> slot = new_slot();
};

}  // namespace ruvo::hosting::testing

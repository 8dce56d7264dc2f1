// A world the game offers, end to end: curl posts the offer to the receiver that setup_app
// started, with the token of the transfer file the launcher wrote; the Server screen in headless
// Chromium (e2e/world_import.mjs) shows it and the player copies it into the server.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "core/http_server.hpp"
#include "hosting/world_import_slot.hpp"
#include "relay/host_proxy.hpp"
#include "server/worlds/world_commands.hpp"
#include "settings/instances.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_world_import_detail {

namespace fs = std::filesystem;

// Gives 0 when the bind fails. Otherwise the system has picked the port, and the probe is gone by
// the time the caller hands the number to the launcher.
std::uint16_t free_port() {
    auto probe = core::http_server::Server::bind("127.0.0.1", 0);
    return probe ? (*probe)->local_port() : 0;
}

// A level.dat of a world saved with data version 4189, gzipped by Python.
void write_level_dat(const fs::path& file) {
    // Python's open creates the file but not its folders.
    fs::create_directories(file.parent_path());
    // Each tag is a type byte, a name with a two-byte big-endian length, then the value: 10 opens
    // a compound, 8 is a string, 3 an int, 4 a long. So 4189 is written as 00 00 10 5D. The last
    // two zero bytes close Data and the root. The raw string keeps the backslashes for Python to
    // turn into zero bytes; real ones would cut the argument short.
    run_tool_ok({"python3", "-c", R"(import gzip, struct, sys
def s(t): b = t.encode(); return struct.pack('>H', len(b)) + b
def named(t, n): return bytes([t]) + s(n)
body = named(10, '') + named(10, 'Data') + named(8, 'LevelName') + s('Survival')
body += named(3, 'DataVersion') + struct.pack('>i', 4189) + named(4, 'RandomSeed') + struct.pack('>q', 5) + b'\0\0'
open(sys.argv[1], 'wb').write(gzip.compress(body)))", file.string()});
}

TEST(FrontendWorldImport, AnOfferWithTheTransferFilesTokenIsApprovedOnTheServerScreen) {
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    const std::string port = std::to_string(free_port());
    // Set before the launcher is built, since its start-up also starts the receiver.
    ScopedEnv ipc{"RUVO_IPC_PORT", port.c_str()};
    ScopedEnv name{"RUVO_E2E_IMPORT_NAME", "From the game"};
    TempDir outside;

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});
    // `world_version` equals the DataVersion in the offered level.dat, so world and server are of
    // the same version. Change the two numbers together.
    const nlohmann::json version = {{"id", "1.21.4"}, {"world_version", 4189}, {"pack_version", {{"data_major", 61}}}};
    const auto jar = python_zip(outside, "server.jar",
                                {{"version.json", version.dump()},
                                 {"data/minecraft/dimension_type/overworld.json", R"({"height":384,"min_y":-64,"logical_height":384})"}});
    // Replaces any server.jar the fake layout put there; without the option, copy_file fails on an
    // existing target.
    fs::copy_file(jar, server_dir / "server.jar", fs::copy_options::overwrite_existing);
    write_level_dat(settings::active_game_dir(&launcher.app()) / "saves" / "Survival" / "level.dat");

    const auto transfer = settings::launcher_data_dir(&launcher.app()) / "ruvoui-transpher.json";
    // The launcher writes this file itself, and the token in it is needed for the request below.
    ASSERT_TRUE(wait_until([&] { return fs::exists(transfer); }));
    const auto bridge = nlohmann::json::parse(TempDir::read(transfer)).at("server_world_import");
    ASSERT_EQ(bridge.at("endpoint"), "http://127.0.0.1:" + port + "/server/world-import");
    // `save_folder` must match the folder written above. `display_name` is the name given to the
    // scenario in RUVO_E2E_IMPORT_NAME and expected of the copied world at the end.
    const nlohmann::json offer = {{"protocol", 1}, {"server_id", "s-0123456789abcdef"}, {"save_folder", "Survival"},
                                  {"display_name", "From the game"}};
    std::string answer;
    // curl's -w puts the status after the body, so an accepted offer ends in " 202". While nothing
    // listens yet, curl reports 000 and the offer is sent again.
    ASSERT_TRUE(wait_until([&] {
        answer = run_tool({"curl", "-s", "-w", " %{http_code}", "-H", "Content-Type: application/json", "-H",
                           "Authorization: Bearer " + bridge.at("token").get<std::string>(), "--data", offer.dump(),
                           bridge.at("endpoint").get<std::string>()})
                     .output;
        return answer.ends_with(" 202");  // the receiver starts on its own task
    })) << answer;

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "world_import.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The scenario has to have settled the offer: nothing may be left waiting in the slot.
    EXPECT_EQ(hosting::local_server_import_pending(), std::nullopt);
    auto worlds = server::local_server_worlds(launcher.app());
    ASSERT_TRUE(worlds);
    // The level.dat calls the world "Survival", so this name can only come from the offer.
    EXPECT_EQ(worlds->front().name, "From the game") << "the copy is the active world";
    // The player's own save must still be there after the import.
    EXPECT_TRUE(fs::exists(settings::active_game_dir(&launcher.app()) / "saves" / "Survival" / "level.dat"));
}

// The game's LAN report reaches the host proxy through the receiver that setup_app started.
TEST(FrontendWorldImport, TheGamesLanPortReachesTheHostProxy) {
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    const std::string port = std::to_string(free_port());
    ScopedEnv ipc{"RUVO_IPC_PORT", port.c_str()};
    RunningLauncher launcher;
    std::string answer;
    // This route is asked without a token, and its address is built from the chosen port, so the
    // transfer file isn't needed.
    ASSERT_TRUE(wait_until([&] {
        answer = run_tool({"curl", "-s", "-w", " %{http_code}", "-H", "Content-Type: application/json", "--data",
                           R"({"port":25571,"world_name":"Island"})", "http://127.0.0.1:" + port + "/lan"})
                     .output;
        return answer.ends_with(" 200");  // the receiver starts on its own task
    })) << answer;
    // Stored before the route answers.
    const auto stored = relay::get_host_lan_port();
    // The launcher runs inside the test's process, which is why the stored port can be read
    // directly. It must be present before it is dereferenced.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->port, 25571);
}

}  // namespace frontend_world_import_detail
}  // namespace ruvo::test

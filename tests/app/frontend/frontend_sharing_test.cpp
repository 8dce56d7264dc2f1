// The Server screen's Sharing panel in headless Chromium against the real core on the headless
// shell (frontend/e2e/sharing.mjs), with loopback fakes of the Minecraft session service, the
// address service and the relay: a failed status poll shown and cleared, a taken name refused at
// its field, a reservation written as the managed setup (an old manual setup past 16 KiB kept
// whole beside it), the stand-in server shared until "online", a game client's status ping through
// the relay, the relay's drop reported, and the server's stop ending the session.

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "hosting/network_state.hpp"
#include "hosting/sharing/sharing_setup.hpp"
#include "server/config/server_config.hpp"
#include "settings/settings_file.hpp"
#include "support/fake_address_service.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/fake_relay.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_sharing_detail {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string relay_token(64, 'a');
const std::string play_name = "friends.play.ruvohost.example";

TEST(FrontendSharing, ANameIsReservedTheServerSharedThroughTheRelayAndItsDropShown) {
    for (const auto* name : {"local_hosting_status", "local_hosting_start", "local_hosting_address_reserve",
                             "local_server_start", "local_server_stop"}) {
        if (!commands::has_bound_body(name)) GTEST_SKIP() << name << " has no body yet";
    }
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    RUVO_NEED_GAME_PEERS();
    LauncherHome home;
    FakeMinecraftServices services;
    const std::string owner = services.account().profile_id;
    FakeAddressService addresses(services, owner);
    FakeRelay relay({.host = play_name, .token = relay_token});
    std::string relay_base = relay.url();
    relay_base.resize(relay_base.size() - std::string("/tunnel").size());
    ScopedEndpoints endpoints([&](core::http::Endpoints& e) {
        close_every_endpoint(e);
        services.apply_to(e);
        addresses.apply_to(e);
        e.relay = relay_base;
    });
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    addresses.on("check", [](const Json& request) {
        const auto name = request["name"].get<std::string>();
        return FakeAddressService::ok({{"name", name}, {"available", name != "taken"}, {"current", false}});
    });
    addresses.on("get", [](const Json&) { return FakeAddressService::ok(nullptr); });
    addresses.on("reserve", [&](const Json& request) {
        if (request["name"] == "taken") return FakeAddressService::error("name-taken");
        return FakeAddressService::ok({{"owner_uuid", owner},
                                       {"server_id", request["server_id"]},
                                       {"host", play_name},
                                       {"token", relay_token},
                                       {"url", hosting::configured_relay_endpoint()}});
    });

    const auto port = free_loopback_port();
    ScopedEnv hosting_port{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    RunningLauncher launcher;
    auto chosen = settings::load_settings(launcher.app());
    chosen.java_executable = fake_server_java().string();
    ASSERT_TRUE(settings::write_settings_file(launcher.app(), chosen));
    const fs::path data = *launcher.app().app_data_dir();
    lay_out_fake_server(data / "servers" / "local", {.port = port, .motd = "Friends of RUVO"});
    // The tunnel alone: the direct path's check would ask the address service beside the page.
    std::ofstream(data / "servers" / "local" / "ruvo-network.json") << R"({"mode":"tunnel"})";
    const auto config = server::load_server_config(data / "servers" / "local");
    ASSERT_TRUE(config) << config.error();
    const fs::path setup_file = data / "hosting" / (config->id + ".json");
    // An old manual setup grown past what a setup reader takes: the reservation still backs it up.
    auto manual = hosting::protect_sharing_credential(config->id, owner, std::string(64, 'c'), std::string(64, 'd'),
                                                      hosting::configured_relay_endpoint(), "old.play.ruvohost.example");
    ASSERT_TRUE(manual) << manual.error();
    manual->version = 1;
    manual->owner_uuid.reset();
    manual->remote_id.reset();
    fs::create_directories(setup_file.parent_path());
    ASSERT_TRUE(hosting::write_sharing_setup(setup_file, *manual));
    std::ofstream(setup_file, std::ios::app) << std::string(20 * 1024, ' ');
    const std::string manual_bytes = TempDir::read(setup_file);
    const auto& account = services.account();
    ASSERT_TRUE(accounts::save_account_store(
        &launcher.app(), {{{account.profile_id, account.profile_name, account.microsoft_refresh_token,
                            account.minecraft_access_token, "", 4102444800, {}}},
                          account.profile_id}));

    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    fs::create_directories(shots);
    fs::remove(shots / "sharing-online");
    // Once the page saw "online": a player's status ping through the relay, then the drop.
    std::string relayed_status;
    std::thread dropper([&] {
        if (!wait_until([&] { return fs::exists(shots / "sharing-online"); }, std::chrono::minutes(3))) return;
        try {
            relayed_status = ping_game_server("127.0.0.1", relay.player_port());
        } catch (const std::exception& failure) {
            relayed_status = std::string("(ping failed: ") + failure.what() + ")";
        }
        relay.close_control();
    });
    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "sharing.mjs").string(),
                               launcher.address(), shots.string()},
                              RUVO_FRONTEND_DIR);
    fs::remove(shots / "sharing-online");  // lets the dropper go when the page never got there
    dropper.join();
    ASSERT_EQ(run.exit_code, 0) << run.output;

    EXPECT_NE(relayed_status.find("Friends of RUVO"), std::string::npos) << relayed_status;
    // One login for the name refused (a refusal ends the session), one for the rest.
    EXPECT_EQ(addresses.logins(), 2);
    EXPECT_EQ(TempDir::read(data / "hosting" / "manual-backup.json"), manual_bytes);
    const auto setup = hosting::read_sharing_profile(TempDir::read(setup_file));
    ASSERT_TRUE(setup) << setup.error();
    EXPECT_EQ(setup->version, 2);
    EXPECT_EQ(setup->host, play_name);
    EXPECT_EQ(TempDir::read(setup_file).find(relay_token), std::string::npos);
    EXPECT_EQ(run.output.find(relay_token), std::string::npos);
    EXPECT_EQ(run.output.find(account.minecraft_access_token), std::string::npos);
    for (const char* shot : {"sharing-empty", "sharing-poll-failed", "sharing-name-taken", "sharing-reserved", "sharing-online",
                             "sharing-dropped", "sharing-server-stopped"}) {
        EXPECT_TRUE(fs::exists(shots / (std::string(shot) + ".png"))) << shot;
    }
}

// The connection controls (frontend/e2e/sharing_network.mjs): the address service's fake reports
// direct connections as not ready and a sharing setup is already stored, so no run gets past the
// service's answer and nothing leaves loopback.
TEST(FrontendSharingNetwork, TheConnectionControlsSaveCheckAndShowTheTunnelWhileDirectIsNotReady) {
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    FakeMinecraftServices services;
    const std::string owner = services.account().profile_id;
    FakeAddressService addresses(services, owner);
    addresses.on("capabilities", [](const Json&) {
        return FakeAddressService::ok({{"direct_ready", false}, {"observed_public_ipv4", false}});
    });
    addresses.on("get", [](const Json&) { return FakeAddressService::ok(nullptr); });  // the panel's address sync
    FakeRelay relay({.host = play_name, .token = relay_token});
    std::string relay_base = relay.url();
    relay_base.resize(relay_base.size() - std::string("/tunnel").size());
    ScopedEndpoints endpoints([&](core::http::Endpoints& e) {
        close_every_endpoint(e);
        services.apply_to(e);
        addresses.apply_to(e);
        e.relay = relay_base;
    });
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};

    const auto port = free_loopback_port();
    ScopedEnv hosting_port{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    RunningLauncher launcher;
    auto chosen = settings::load_settings(launcher.app());
    chosen.java_executable = fake_server_java().string();
    ASSERT_TRUE(settings::write_settings_file(launcher.app(), chosen));
    const fs::path data = *launcher.app().app_data_dir();
    const fs::path server_dir = data / "servers" / "local";
    lay_out_fake_server(server_dir, {.port = port, .motd = "Friends of RUVO"});
    const auto& account = services.account();
    ASSERT_TRUE(accounts::save_account_store(
        &launcher.app(), {{{account.profile_id, account.profile_name, account.microsoft_refresh_token,
                            account.minecraft_access_token, "", 4102444800, {}}},
                          account.profile_id}));
    const auto config = server::load_server_config(server_dir);
    ASSERT_TRUE(config) << config.error();
    auto setup = hosting::protect_sharing_credential(config->id, owner, std::string(64, 'c'), relay_token,
                                                     hosting::configured_relay_endpoint(), play_name);
    ASSERT_TRUE(setup) << setup.error();
    setup->version = 1;
    setup->owner_uuid.reset();
    setup->remote_id.reset();
    fs::create_directories(data / "hosting");
    ASSERT_TRUE(hosting::write_sharing_setup(data / "hosting" / (config->id + ".json"), *setup));
    // What an earlier run tried, for the panel to show until Check again clears it.
    const auto network = launcher.app().managed_states()->get<hosting::NetworkState>();
    ASSERT_NE(network, nullptr);
    {
        std::lock_guard lock(network->mutex);
        network->methods = {{"upnp", false, "Router discovery timed out. Using the next option."},
                            {"natpmp", true, "Verified from outside your network and from this PC."}};
    }

    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    fs::create_directories(shots);
    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "sharing_network.mjs").string(),
                               launcher.address(), shots.string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    EXPECT_EQ(TempDir::read(server_dir / "ruvo-network.json"), "{\n  \"mode\": \"auto\",\n  \"port\": 25567\n}");
    // The tunnel's session and the one the save started again.
    EXPECT_EQ(relay.first_texts(), (std::vector<std::string>{relay.register_text(), relay.register_text()}));
    EXPECT_EQ(run.output.find(relay_token), std::string::npos);
    for (const char* shot : {"sharing-network-default", "sharing-network-upnp-refused", "sharing-network-tunnel",
                             "sharing-network-auto", "sharing-network-stopped"}) {
        EXPECT_TRUE(fs::exists(shots / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_sharing_detail
}  // namespace ruvo::test

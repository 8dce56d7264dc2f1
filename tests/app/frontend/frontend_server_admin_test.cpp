// The Server screen's Players and settings panel in headless Chromium against the real core on
// the headless shell (frontend/e2e/server_admin.mjs), the profile service an https fake at
// api.mojang.com: a refused value, a save, a player added and removed, a rule changed, an
// operator with a level written by hand removed, and the service's failure in its own words.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "core/read_file.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "settings/settings_file.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_admin_detail {

namespace fs = std::filesystem;

// Drives the panel through a node script and judges it by the files left in the server folder,
// here without needing the start and stop commands and in the second test with them. The fake
// profile service and the endpoints are in place before the launcher starts. The server folder is
// laid out after that, since its path comes from the launcher's app, and before the script runs.
// The files are read once the script has ended with exit code 0.
TEST(FrontendServerAdmin, ThePanelRefusesSavesAddsAndRemovesAPlayerAndChangesARule) {
    // GTEST_SKIP returns from the test, so the first command without a body ends it before a home
    // or a launcher is made.
    for (const auto* name : {"local_server_admin_status", "local_server_save_settings", "local_server_set_rules",
                             "local_server_player", "local_server_player_profile"}) {
        if (!commands::has_bound_body(name)) GTEST_SKIP() << name << " has no body yet";
    }
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    FakeHttpServer mojang{{.https = true, .hosts = {"api.mojang.com"}, .default_port = true}};
    // The path is in lower case while the answer spells the name Steve, and the id is in upper
    // case without dashes. The test further down serves the same id in lower case.
    mojang.route("GET", "/users/profiles/minecraft/steve",
                 {.body = R"({"id":"8667BA71B85A4004AF54457A9734EED7","name":"Steve"})"});
    // This name gets a 500, which gives the panel a service failure to report.
    mojang.route("GET", "/users/profiles/minecraft/Broken", {.status = 500});
    // The order matters: everything is closed, then the fake is applied and the profile address is
    // pointed at it.
    ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        close_every_endpoint(record);
        mojang.apply_to(record);
        record.mojang_api = mojang.origin();
    }};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    // The layout comes first and ops.json is added to it. The stream below is a temporary, so the
    // file is flushed and closed at the end of its statement, before the script starts.
    lay_out_fake_server(server_dir, {});
    // Level 0: outside what the page offers, as an ops.json edited by hand may hold.
    std::ofstream(server_dir / "ops.json")
        << R"([{"uuid":"ec561538-f3fd-461d-aff5-086b22154bce","name":"Alex","level":0,"bypassesPlayerLimit":false}])";

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "server_admin.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // A file that can't be read becomes an empty string, so the searches below fail with a plain
    // message.
    const auto properties = core::read_file_bytes(server_dir / "server.properties").value_or("");
    // The line breaks on both sides make this match a whole line: max-players=120 would not pass
    // for 12.
    EXPECT_NE(properties.find("\nmax-players=12\n"), std::string::npos) << properties;
    EXPECT_NE(properties.find("\ndifficulty=hard\n"), std::string::npos) << properties;
    // The fallback is an empty object, so a missing file parses and then fails on the name and the
    // memory instead of throwing.
    const auto config = nlohmann::json::parse(core::read_file_bytes(server_dir / "ruvo-server.json").value_or("{}"));
    EXPECT_EQ(config.value("name", ""), "Test") << "the name and memory went along unchanged";
    EXPECT_EQ(config.value("memory_mb", 0), 1024);
    // The bytes are compared exactly: two spaces of indent, the value as the string "true" and no
    // line break at the end.
    EXPECT_EQ(core::read_file_bytes(server_dir / "world" / "ruvo-rules.json").value_or(""), "{\n  \"keepInventory\": \"true\"\n}");
    // A missing file would read as an empty string, so "[]" shows that the list was written and is
    // empty.
    EXPECT_EQ(core::read_file_bytes(server_dir / "whitelist.json").value_or(""), "[]") << "added, then removed";
    const auto requests = mojang.requests();
    // The count compares the path exactly, so the lookup of Broken is not part of the two.
    EXPECT_EQ(std::ranges::count(requests, std::string("/users/profiles/minecraft/steve"), &RecordedRequest::path), 2)
        << "one lookup for the preview, one for the add";
    EXPECT_EQ(core::read_file_bytes(server_dir / "ops.json").value_or(""), "[]") << "the operator was removed";
    for (const char* shot : {"server-admin-read", "server-admin-refused", "server-admin-added", "server-admin-rules",
                             "server-admin-saved", "server-admin-operator-removed"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

// The running server takes the rule and the ban on its console; the rule is stored for its starts.
TEST(FrontendServerAdmin, WhileTheServerRunsARuleAndABanGoToItsConsole) {
    for (const auto* name : {"local_server_admin_status", "local_server_set_rules", "local_server_player",
                             "local_server_player_profile", "local_server_start", "local_server_stop"}) {
        if (!commands::has_bound_body(name)) GTEST_SKIP() << name << " has no body yet";
    }
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    FakeHttpServer mojang{{.https = true, .hosts = {"api.mojang.com"}, .default_port = true}};
    mojang.route("GET", "/users/profiles/minecraft/steve", {.body = R"({"id":"8667ba71b85a4004af54457a9734eed7","name":"Steve"})"});
    ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        close_every_endpoint(record);
        mojang.apply_to(record);
        record.mojang_api = mojang.origin();
    }};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    // One port goes to both the launcher, through the environment, and the server layout below. If
    // the two differed, the launcher and the server would not agree on where it listens.
    const auto port = free_loopback_port();
    ScopedEnv hosting_port{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};

    RunningLauncher launcher;
    // Loading first and changing one field keeps the other settings as they were when the file is
    // written back.
    auto chosen = settings::load_settings(launcher.app());
    chosen.java_executable = fake_server_java().string();
    ASSERT_TRUE(settings::write_settings_file(launcher.app(), chosen));
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {.port = port, .behaviour = {.misbehaviours = {ServerMisbehaviour::stderr_lines}}});

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "server_admin_running.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // This script sets a number, and it too is stored as a string, "10".
    EXPECT_EQ(core::read_file_bytes(server_dir / "world" / "ruvo-rules.json").value_or(""),
              "{\n  \"randomTickSpeed\": \"10\"\n}");
    EXPECT_FALSE(fs::exists(server_dir / "banned-players.json")) << "the running server keeps its own list";
    EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / "server-admin-running.png"));
}

}  // namespace frontend_server_admin_detail
}  // namespace ruvo::test

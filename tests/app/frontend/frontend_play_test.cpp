// The Play screen as a player meets it, in headless Chromium against the real core on the
// headless shell: once with every service unreachable, once with the version catalogue served by
// a loopback fake and a Fabric modpack chosen (frontend/e2e/play.mjs).

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "app/startup/running_launcher.hpp"
#include "mods/default_modpacks.hpp"
#include "mods/modpack_commands.hpp"
#include "mods/mods_store.hpp"
#include "settings/settings_file.hpp"
#include "page_fixtures.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_play_detail {

namespace fs = std::filesystem;

// Stores a signed-in account in a fresh home, then each test starts a launcher, hands its address
// to a node script and checks what the run left behind: the saved settings and the screenshots.
// The script learns its step from an environment variable, and the address and output folder from
// its arguments. Endpoints are replaced before the launcher is built, so locals being destroyed in
// reverse order means the launcher goes first.
class FrontendPlay : public ::testing::Test {
protected:
    // Runs after the members are built and before the test body, so the account is on disk before
    // a launcher starts. A failed save is a fatal failure here, and the body is then not run.
    void SetUp() override {
        accounts::AccountStore store;
        store.accounts = {page_fixtures::signed_in_for_a_day("0123456789abcdef0123456789abcdef", "Tester")};
        store.active_account_id = store.accounts[0].id;
        ASSERT_TRUE(accounts::save_account_store(nullptr, store));
    }

    // The step variable lives until this function returns, which covers the whole run of the
    // script.
    ToolRun run_step(const char* step, RunningLauncher& launcher) {
        ScopedEnv chosen("RUVO_E2E_PLAY", step);
        return run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "play.mjs").string(), launcher.address(),
                         (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                        RUVO_FRONTEND_DIR);
    }

    // EXPECT lets the loop go on after a missing picture, so one run names each that is absent.
    static void expect_shots(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(name) + ".png"))) << name;
        }
    }

    LauncherHome home;
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
};

TEST_F(FrontendPlay, OfflineThePageSaysWhatFailedOffersTheLastVersionAndChecksWhatIsTyped) {
    ScopedEndpoints offline{close_every_endpoint};
    RunningLauncher launcher;
    const auto run = run_step("offline", launcher);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // The typed version was kept as the one to play; the refused ones never were.
    EXPECT_EQ(settings::load_settings(launcher.app()).selected_version, "1.20.1");
    expect_shots({"play-offline", "play-typed-refused", "play-loader-unchecked", "play-last-played", "play-signed-out"});
}

TEST_F(FrontendPlay, TheChosenModpackIsShownOnTheCardAndLaunchedWithItsLoader) {
    FakeHttpServer catalogue{{.https = true, .hosts = {"api.ruvo.example"}}};
    catalogue.route("GET", "/minecraftversions/", FakeResponse{.body = page_fixtures::catalogue_json});
    // Closing comes first, so the catalogue is the one service opened again afterwards.
    ScopedEndpoints endpoints([&](core::http::Endpoints& record) {
        close_every_endpoint(record);
        catalogue.apply_to(record);
        record.maker_api = catalogue.origin();
    });
    RunningLauncher launcher;
    ASSERT_TRUE(mods::set_active_modpack(launcher.app(), mods::default_sodium_id));
    // The script needs the pack's displayed name, so it is looked up by id here and not written
    // out a second time.
    const auto store = mods::list_modpacks(launcher.app());
    ASSERT_TRUE(store) << store.error();
    std::string name;
    for (const auto& pack : store->modpacks) {
        if (pack.id == mods::default_sodium_id) name = pack.name;
    }
    // An empty name means the id matched no listed pack, and the script would have nothing to look
    // for.
    ASSERT_FALSE(name.empty());
    ScopedEnv pack("RUVO_E2E_PACK", name.c_str());

    const auto run = run_step("online", launcher);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(settings::load_settings(launcher.app()).selected_version, "1.19.4");
    expect_shots({"play-modpack", "play-modpack-launch"});
}

}  // namespace frontend_play_detail
}  // namespace ruvo::test

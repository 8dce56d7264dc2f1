// The launcher's own page in headless Chromium: the real start-up on the headless shell in a test
// home, driven by the scenarios under frontend/e2e (Playwright). Each keeps a screenshot of every
// screen in test-output/frontend, and holds the page's policy against the built scripts.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "core/http/endpoints.hpp"
#include "mods/modpack_folders.hpp"
#include "mods/mods_store.hpp"
#include "settings/instance_commands.hpp"
#include "settings/instances.hpp"
#include "settings/settings_commands.hpp"
#include "settings/settings_file.hpp"
#include "app/startup/running_launcher.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

const fs::path frontend_dir = RUVO_FRONTEND_DIR;
const fs::path screenshots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";

accounts::StoredAccount signed_in(std::string id, std::string name) {
    const auto in_a_day = std::chrono::duration_cast<std::chrono::seconds>(
                              (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                              .count();
    return {.id = std::move(id), .username = std::move(name), .msa_refresh_token = "msa-refresh",
            .mc_access_token = "mc-access", .mc_refresh_token = "", .expires_at = in_a_day};
}

ToolRun run_scenario(const std::string& scenario, const std::string& address) {
    return run_tool({"node", (frontend_dir / "e2e" / scenario).string(), address, screenshots.string()}, frontend_dir);
}

class FrontendEndToEnd : public ::testing::Test {
protected:
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
};

TEST_F(FrontendEndToEnd, EveryScreenWorksAgainstTheRealCore) {
    accounts::AccountStore store;
    store.accounts = {signed_in("00000000000000000000000000000001", "Steve"),
                      signed_in("00000000000000000000000000000002", "Alex")};
    store.active_account_id = "00000000000000000000000000000002";
    ASSERT_TRUE(accounts::save_account_store(nullptr, store));
    const fs::path modded = home.root() / "games" / "modded";
    fs::create_directories(modded);
    ScopedEnv game_dir("RUVO_E2E_GAME_DIR", modded.c_str());

    RunningLauncher launcher;
    const auto run = run_scenario("screens.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(launcher.await_events("page-ready", 1));

    // What the page did reached the stores.
    const auto accounts_now = accounts::load_account_store(nullptr);
    ASSERT_TRUE(accounts_now);
    ASSERT_EQ(accounts_now->accounts.size(), 1u);
    EXPECT_EQ(accounts_now->accounts[0].username, "Steve");
    EXPECT_EQ(accounts_now->active_account_id, "00000000000000000000000000000001");

    const auto instances = settings::get_game_instances(launcher.app());
    ASSERT_EQ(instances.instances.size(), 2u) << settings::serialize_instances_config(instances);
    EXPECT_EQ(instances.instances[1].name, "Modded");
    EXPECT_EQ(instances.active_id, instances.instances[1].id);

    const auto saved = settings::load_settings(launcher.app());
    EXPECT_EQ(saved.ram_gb, 3u);
    EXPECT_TRUE(saved.minimize_on_launch);

    for (const char* screen : {"play", "accounts", "game-directories", "settings", "maintenance"}) {
        EXPECT_TRUE(fs::exists(screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

TEST_F(FrontendEndToEnd, TheCustomBackgroundShowsThroughTheAssetProtocolAndTintsThePage) {
    RunningLauncher launcher;
    // The folder the start-up made and opened to the pages; a red picture made by ImageMagick.
    const fs::path folder = settings::launcher_data_dir(&launcher.app()) / "backgrounds";
    ASSERT_TRUE(fs::is_directory(folder));
    const fs::path picture = folder / "red.png";
    ASSERT_EQ(run_tool({"convert", "-size", "96x54", "xc:#ff0000", picture.string()}).exit_code, 0);
    auto chosen = settings::load_settings(launcher.app());
    chosen.background_mode = "custom";
    chosen.background_custom_path = picture.string();
    chosen.background_custom_type = "image";
    ASSERT_TRUE(settings::save_settings(launcher.app(), chosen));
    ScopedEnv accent("RUVO_E2E_ACCENT", "#ff0000");

    const auto run = run_scenario("background.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const auto saved = settings::load_settings(launcher.app());
    EXPECT_EQ(saved.background_mode, "color");
    EXPECT_EQ(saved.background_color, "#2050a0");
    EXPECT_EQ(saved.glass_style, "solid");
    // The picture stays the custom one for when the player goes back to it.
    EXPECT_EQ(saved.background_custom_path, picture.string());
    for (const char* screen : {"background", "settings-background"}) {
        EXPECT_TRUE(fs::exists(screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

namespace frontend_mods_e2e {

// Holds one download until the scenario has seen its progress and asks for the rest.
class HeldDownload {
public:
    FakeResponse release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        return {.status = 200, .body = "released"};
    }
    FakeResponse answer(std::string body) {
        std::unique_lock lock(mutex_);
        // Never holds the fake's thread for good when the scenario gave up.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
        return {.status = 200, .body = std::move(body)};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fabric_mod_json(std::string_view id, std::string_view name) {
    return fmt::format(R"({{"schemaVersion":1,"id":"{}","version":"1.0.0","name":"{}"}})", id, name);
}

}  // namespace frontend_mods_e2e

TEST_F(FrontendEndToEnd, TheModsScreenMakesAModpackTakesADroppedJarAndInstallsFromTheCdn) {
    using namespace frontend_mods_e2e;
    TempDir temp;
    const fs::path dropped = info_zip(temp, "tiny-mod.jar", {{"fabric.mod.json", fabric_mod_json("tiny", "Tiny Mod")}});
    const fs::path served = info_zip(temp, "served.jar", {{"fabric.mod.json", fabric_mod_json("cdnmod", "Cdn Mod")}});
    const std::string served_bytes = file_bytes(served);
    const std::string served_sha1 = run_tool_ok({"sha1sum", served.string()}).substr(0, 40);

    FakeHttpServer cdn;
    HeldDownload held;
    const std::string jar_path = "/data/cdnmod/versions/1.0.0/cdn-mod.jar";
    cdn.route("GET", jar_path, [&](const RecordedRequest&) { return held.answer(served_bytes); });
    cdn.route("GET", "/release", [&](const RecordedRequest&) { return held.release(); });
    ScopedEndpoints cdn_endpoint([&](core::http::Endpoints& record) { record.modrinth_cdn = cdn.origin(); });
    const std::string cdn_url = core::http::endpoints().modrinth_cdn + jar_path;
    const std::string release_url = cdn.url("/release");
    ScopedEnvSet scenario_env{{"RUVO_E2E_JAR", dropped.c_str()},
                              {"RUVO_E2E_CDN_URL", cdn_url.c_str()},
                              {"RUVO_E2E_CDN_SHA1", served_sha1.c_str()},
                              {"RUVO_E2E_RELEASE", release_url.c_str()}};

    RunningLauncher launcher;
    const auto run = run_scenario("mods.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    mods::ModsStore store;
    {
        std::lock_guard lock(mods::MODS_STORE_LOCK);
        auto listed = mods::list_modpacks(launcher.app());
        ASSERT_TRUE(listed) << listed.error();
        store = *listed;
    }
    // Beside the default modpacks the store starts with.
    EXPECT_EQ(std::ranges::count(store.modpacks, "Survival", &mods::Modpack::name), 1);
    const auto active = std::ranges::find(store.modpacks, store.active_modpack_id, &mods::Modpack::id);
    ASSERT_NE(active, store.modpacks.end());
    EXPECT_EQ(active->name, "Tech");
    ASSERT_EQ(active->mods.size(), 1u);
    EXPECT_EQ(active->mods[0].title, "Tiny Mod");
    EXPECT_EQ(active->mods[0].local_file, "tiny-mod.jar");

    // The downloaded jar and the kept local one are in the modpack's folder for that version.
    const fs::path folder = settings::active_game_dir(&launcher.app()) / "cloud-mods" /
                            mods::modpack_install_folder_name(*active, "1.20.1");
    EXPECT_EQ(file_bytes(folder / "cdn-mod.jar"), served_bytes);
    EXPECT_EQ(file_bytes(folder / "tiny-mod.jar"), file_bytes(dropped));
    const auto requests = cdn.requests();
    EXPECT_EQ(std::ranges::count(requests, jar_path, &RecordedRequest::path), 1);

    for (const char* screen : {"mods-modpacks", "mods-installing", "mods"}) {
        EXPECT_TRUE(fs::exists(screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

}  // namespace
}  // namespace ruvo::test

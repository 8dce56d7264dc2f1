// Every screen of the page in headless Chromium, in each state a player can find the launcher in:
// a fresh home, every screen still waiting for its commands (the walk holds their answers, and
// the catalogue is held at its fake), every service unreachable, and a home with accounts, a
// version and a modpack chosen. frontend/e2e/walk.mjs pictures each screen and fails
// on raw error text anywhere.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "app/startup/running_launcher.hpp"
#include "mods/default_modpacks.hpp"
#include "mods/modpack_commands.hpp"
#include "settings/settings_commands.hpp"
#include "settings/settings_file.hpp"
#include "page_fixtures.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_walk_detail {

namespace fs = std::filesystem;

void store_accounts() {
    accounts::AccountStore store;
    store.accounts = {page_fixtures::signed_in_for_a_day("00000000000000000000000000000001", "Steve"),
                      page_fixtures::signed_in_for_a_day("00000000000000000000000000000002", "Alex")};
    store.active_account_id = store.accounts[1].id;
    ASSERT_TRUE(accounts::save_account_store(nullptr, store));
}

// Holds every catalogue request until the walk is over.
class HeldAnswers {
public:
    FakeHandler handler(std::string body) {
        return [released = released_, body = std::move(body)](const RecordedRequest&) {
            released.wait_for(std::chrono::minutes(3));
            return FakeResponse{.body = body};
        };
    }
    ~HeldAnswers() { release_.set_value(); }

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

class FrontendWalk : public ::testing::Test {
protected:
    // The catalogue's answer (held in the busy walk); every other service is unreachable.
    void serve_catalogue(FakeHandler answer) {
        catalogue.route("GET", "/minecraftversions/", std::move(answer));
        endpoints = std::make_unique<ScopedEndpoints>([&](core::http::Endpoints& record) {
            close_every_endpoint(record);
            catalogue.apply_to(record);
            record.maker_api = catalogue.origin();
        });
    }

    void walk(const char* state, const std::function<void(RunningLauncher&)>& prepare = {}) {
        RunningLauncher launcher;
        if (prepare) prepare(launcher);
        ScopedEnv chosen("RUVO_E2E_WALK", state);
        const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
        const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "walk.mjs").string(), launcher.address(),
                                   shots.string()},
                                  RUVO_FRONTEND_DIR);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        for (const char* screen : {"play", "accounts", "mods", "resource-packs", "shaders", "datapacks", "skins",
                                   "game-directories", "settings", "maintenance"}) {
            EXPECT_TRUE(fs::exists(shots / fmt::format("walk-{}-{}.png", state, screen))) << screen;
        }
    }

    LauncherHome home;
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    FakeHttpServer catalogue{{.https = true, .hosts = {"api.ruvo.example"}}};
    HeldAnswers held;  // after the fake: released first, so the fake's held handler can end
    std::unique_ptr<ScopedEndpoints> endpoints;
};

TEST_F(FrontendWalk, EveryScreenOfAFreshHome) {
    serve_catalogue([](const RecordedRequest&) { return FakeResponse{.body = R"({"latest": {}, "versions": []})"}; });
    walk("empty");
}

TEST_F(FrontendWalk, EveryScreenWhileItsCommandsHaveNotAnswered) {
    store_accounts();
    serve_catalogue(held.handler(page_fixtures::catalogue_json));
    walk("busy");
}

TEST_F(FrontendWalk, EveryScreenWithEveryServiceUnreachable) {
    store_accounts();
    endpoints = std::make_unique<ScopedEndpoints>(close_every_endpoint);
    walk("error");
}

TEST_F(FrontendWalk, EveryScreenOfAHomeInUse) {
    store_accounts();
    serve_catalogue([](const RecordedRequest&) { return FakeResponse{.body = page_fixtures::catalogue_json}; });
    walk("filled", [](RunningLauncher& launcher) {
        auto chosen = settings::load_settings(launcher.app());
        chosen.selected_version = "1.20.1";
        ASSERT_TRUE(settings::save_settings(launcher.app(), chosen));
        ASSERT_TRUE(mods::set_active_modpack(launcher.app(), mods::default_sodium_id));
    });
}

}  // namespace frontend_walk_detail
}  // namespace ruvo::test

// Adding an account from the Accounts screen in headless Chromium, against the real core on the
// headless shell and the loopback fakes of the sign-in services (reached through the endpoints
// record). The scenario plays the sign-in window through the shell's window protocol; a board
// on loopback tells it the window's one-time address, as a harness reading the shell's printed
// lines would.

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "accounts/microsoft_tokens.hpp"
#include "app/startup/running_launcher.hpp"
#include "core/text/percent.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

namespace frontend_signin_e2e {

const fs::path signin_frontend_dir = RUVO_FRONTEND_DIR;
const fs::path signin_screenshots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";

FakeResponse waiting_sign_in_page() {
    FakeResponse page;
    page.headers.add("Content-Type", "text/html; charset=utf-8");
    page.body = "<!doctype html><html><head><title>Sign in</title></head><body><h1>Sign in to your account</h1></body></html>";
    return page;
}

// The first visit of the authorize page signs in at once; later ones wait for the user.
FakeHandler authorize_once(const FakeAccount& account) {
    auto visits = std::make_shared<std::atomic<int>>(0);
    return [visits, code = account.authorization_code](const RecordedRequest&) {
        if ((*visits)++ > 0) return waiting_sign_in_page();
        return FakeResponse::redirect(std::string(accounts::MICROSOFT_REDIRECT_URI) + "?code=" + core::percent_encode(code) + "&lc=1033");
    };
}

// Answers the sign-in window's one-time address while the window is open.
class WindowBoard {
public:
    void watch(shell::App& app) {
        server_.route("GET", "/window", [&app](const RecordedRequest&) {
            if (!app.find_window(accounts::SIGN_IN_WINDOW_LABEL)) return FakeResponse{.status = 404};
            auto address = app.page_address(accounts::SIGN_IN_WINDOW_LABEL);
            return address ? FakeResponse{.status = 200, .body = *address} : FakeResponse{.status = 404};
        });
    }
    std::string url() const { return server_.url("/window"); }

private:
    FakeHttpServer server_;
};

}  // namespace frontend_signin_e2e

TEST(FrontendSignIn, TheAccountsScreenSignsInThroughTheWindowAndHandlesAClosedAndACancelledOne) {
    using namespace frontend_signin_e2e;
    LauncherHome home;
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    FakeMinecraftServices services;
    const auto& account = services.account();
    ScopedEndpoints endpoints([&](core::http::Endpoints& e) {
        close_every_endpoint(e);
        services.apply_to(e);
    });
    services.route(fake_routes::microsoft_authorize, authorize_once(account));
    core::http::Headers busy;
    busy.set("Retry-After", "2");
    services.push(fake_routes::minecraft_login, {.status = 429, .headers = busy, .body = "slow down"});
    services.push(fake_routes::minecraft_profile, {.status = 503});

    RunningLauncher launcher;
    WindowBoard board;  // after the launcher: it goes first
    board.watch(launcher.app());
    const auto login_origin = services.origin(fake_hosts::microsoft_login);
    ScopedEnvSet scenario_env{{"RUVO_E2E_WINDOW_BOARD", board.url().c_str()},
                              {"RUVO_E2E_LOGIN_ORIGIN", login_origin.c_str()},
                              {"RUVO_E2E_ACCOUNT", account.profile_name.c_str()}};
    const auto run = run_tool({"node", (signin_frontend_dir / "e2e" / "signin.mjs").string(), launcher.address(),
                               signin_screenshots.string()},
                              signin_frontend_dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // One account from the whole chain, made active; the closed and the cancelled attempt kept nothing.
    const auto store = accounts::load_account_store(&launcher.app());
    ASSERT_TRUE(store) << store.error();
    ASSERT_EQ(store->accounts.size(), 1u);
    EXPECT_EQ(store->accounts[0].username, account.profile_name);
    EXPECT_EQ(store->accounts[0].mc_access_token, account.minecraft_access_token);
    EXPECT_EQ(store->active_account_id, account.profile_id);
    EXPECT_EQ(services.journal(fake_routes::microsoft_authorize).size(), 3u);
    // The code went to the token endpoint once; the resume reused the tokens.
    const auto exchanges = services.journal(fake_routes::microsoft_token);
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_NE(exchanges[0].request.body.find("code=" + core::percent_encode(account.authorization_code)), std::string::npos);
    EXPECT_EQ(services.journal(fake_routes::minecraft_login).size(), 3u);  // refused, then the sign-in and the resume
    EXPECT_EQ(launcher.app().find_window(accounts::SIGN_IN_WINDOW_LABEL), nullptr);

    for (const char* shot : {"accounts-signin", "accounts-signin-retry", "accounts-signed-in", "accounts-signin-window-open",
                             "signin-window"}) {
        EXPECT_TRUE(fs::exists(signin_screenshots / (std::string(shot) + ".png"))) << shot;
    }
}

TEST(FrontendSignIn, ASignInPageThatCannotLoadEndsTheWaitWithTheReasonAndARetry) {
    using namespace frontend_signin_e2e;
    LauncherHome home;
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    // The page's browser resolves no name: Microsoft's sign-in page is out of reach.
    ScopedEndpoints endpoints([](core::http::Endpoints& e) {
        close_every_endpoint(e);
        e.microsoft_login = "https://login.live.com";
    });
    RunningLauncher launcher;
    WindowBoard board;  // after the launcher: it goes first
    board.watch(launcher.app());
    ScopedEnv board_env("RUVO_E2E_WINDOW_BOARD", board.url().c_str());
    const auto run = run_tool({"node", (signin_frontend_dir / "e2e" / "signin_offline.mjs").string(), launcher.address(),
                               signin_screenshots.string()},
                              signin_frontend_dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(launcher.app().find_window(accounts::SIGN_IN_WINDOW_LABEL), nullptr);
    const auto store = accounts::load_account_store(&launcher.app());
    ASSERT_TRUE(store) << store.error();
    EXPECT_TRUE(store->accounts.empty());
    EXPECT_TRUE(fs::exists(signin_screenshots / "accounts-signin-offline.png"));
}

}  // namespace
}  // namespace ruvo::test

/*
 * Checks the developer call that sends the active account's stored tokens to the refresh route and
 * returns the answer as text with its tokens hidden. The first test feeds answers straight to the
 * hiding function. The others run the whole call against the fake services and use the request
 * journal and the account file to show what was sent and that nothing was stored.
 */
#include "accounts/developer_refresh.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "accounts/sign_in_harness.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::accounts {
namespace {

constexpr test::FakeRoute developer_refresh_route{test::fake_hosts::minecraft_services, "POST",
                                                  "/authentication/refresh"};

// A JSON object is printed anew with its members in byte order, so "ACCESSTOKEN" precedes
// "accessToken". Anything else keeps its own spacing, as the array row shows, and only token
// values are replaced. Token names match with or without underscores and in either case.
TEST(DeveloperRefreshAnswer, HidesEveryTokenAndSortsTheMembers) {
    // Far beyond the limit of 300 characters: "<html>" takes 6 of them, which leaves 294 of the x.
    const std::string page(10000, 'x');
    struct Row {
        std::string body;
        std::string shown;
    };
    const Row rows[] = {
        {R"({"access_token":"a","refresh_token":"r","expires_in":86400,"token_type":"Bearer","username":"u"})",
         R"({"access_token":"<hidden>","expires_in":86400,"refresh_token":"<hidden>","token_type":"<hidden>","username":"u"})"},
        {R"({"accessToken":"a","ACCESSTOKEN":"b","note":"n"})", R"({"ACCESSTOKEN":"<hidden>","accessToken":"<hidden>","note":"n"})"},
        // Hidden at any depth, arrays included.
        {R"({"outer":{"refreshToken":"r","list":[{"idToken":"i"}]}})",
         R"({"outer":{"list":[{"idToken":"<hidden>"}],"refreshToken":"<hidden>"}})"},
        {"{}", "{}"},
        {"", ""},
        {"<html>" + page, "<html>" + page.substr(0, 294)},
        {R"(["a", {"access_token":"x"}])", R"(["a", {"access_token":"<hidden>"}])"},
        {R"("just text")", R"("just text")"},
        {"access_token=abc&x=1", "access_token=<hidden>&x=1"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(shown_refresh_answer(row.body), row.shown) << row.body.substr(0, 60);
    }
    // Characters, not bytes.
    std::string umlauts;
    // Each character is two bytes, so the 400 make 800 bytes, and the 300 that are shown make 600.
    for (int i = 0; i < 400; ++i) umlauts += "\xc3\xa4";
    EXPECT_EQ(shown_refresh_answer(umlauts), umlauts.substr(0, 600));
}

class DeveloperRefreshOnFake : public test::SignInServicesTest {
protected:
    // This route is the standing answer; an answer pushed by a test is used before it.
    DeveloperRefreshOnFake() {
        services.route(developer_refresh_route, [](const test::RecordedRequest&) {
            return test::FakeResponse{.status = 200,
                                      .body = R"({"access_token":"new-a","refresh_token":"new-r","expires_in":86400,)"
                                              R"("token_type":"Bearer","username":"u"})"};
        });
    }
    Result<std::string> call() { return test::run_sign_in_task(dev_test_minecraft_refresh(app)); }

    // Must come before the two members below, which build their paths from it. Members are
    // destroyed in reverse, so the folder also outlives them.
    test::TempDir home;
    test::ScopedEnv secrets_home{"XDG_CONFIG_HOME", (home / "config").c_str()};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(home / "app-data");
};

TEST_F(DeveloperRefreshOnFake, SendsTheStoredTokensOnceAndChangesNothing) {
    // The empty refresh token and the expiry of 0 show that the call sends what is stored without
    // judging it first.
    const StoredAccount account{.id = "acc", .username = "Steve", .msa_refresh_token = "msa",
                                .mc_access_token = "mc-a", .mc_refresh_token = "", .expires_at = 0};
    ASSERT_TRUE(store_signed_in_account(app.get(), account, SignedInAccount::make_active));
    const auto before = test::TempDir::read(home / "app-data" / "accounts.json");
    EXPECT_EQ(call(), R"(HTTP 200 OK: {"access_token":"<hidden>","expires_in":86400,"refresh_token":"<hidden>",)"
                      R"("token_type":"<hidden>","username":"u"})");
    const auto sent = services.journal(developer_refresh_route);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.body, R"({"accessToken":"mc-a","refreshToken":""})");
    // The answer carried "new-a" and "new-r", yet the file is the same byte for byte. Even a save
    // of the old tokens would show, as it seals them afresh.
    EXPECT_EQ(test::TempDir::read(home / "app-data" / "accounts.json"), before);

    // An HTTP error status is not a failed result here: status line and body come back as the
    // text.
    services.push(developer_refresh_route, {.status = 503, .body = "<html>down</html>"});
    EXPECT_EQ(call(), "HTTP 503 Service Unavailable: <html>down</html>");
}

TEST_F(DeveloperRefreshOnFake, WithoutAnActiveAccountNothingIsSent) {
    EXPECT_EQ(call(), Result<std::string>(fail("Not signed in")));
    // The journal is read without a route, so a request to any other service would be noticed too.
    EXPECT_TRUE(services.journal().empty());
}

}  // namespace
}  // namespace ruvo::accounts

/*
 * Runs complete_microsoft_login against fake services and checks what a sign-in leaves behind. A
 * test may queue answers for single routes, calls sign_in(), which blocks until the chain has
 * ended, and then looks at the returned summary or failure, the account store on disk, the journal
 * of requests and the events sent to the app. The Microsoft tokens kept for a resume are state
 * outside the fixture, reached through kept_microsoft_tokens(), so they have to be emptied between
 * tests. The store and the config directory live under a temporary directory.
 */
#include <chrono>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "accounts/minecraft_login.hpp"
#include "accounts/sign_in_harness.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::accounts {
namespace {

namespace routes = test::fake_routes;

// Wall clock in whole seconds since the epoch. The tests read it before and after a sign-in,
// because the exact second in which expires_at is computed can't be known.
std::int64_t completion_test_now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class SignInCompletionOnFake : public test::SignInServicesTest {
protected:
    // Clearing in the destructor also covers a test that an ASSERT ended early, so kept tokens
    // don't reach the next test.
    ~SignInCompletionOnFake() override { kept_microsoft_tokens().clear(); }

    // Takes the token strings from the fake account, so that the requests and the stored account
    // can be compared with it. The tokens are stamped with the current time on each call and so
    // start with their full 3600 seconds.
    MicrosoftTokens microsoft_tokens() const {
        return {.access_token = services.account().microsoft_access_token,
                .refresh_token = services.account().microsoft_refresh_token,
                .expires_in = 3600,
                .obtained_at = std::chrono::steady_clock::now()};
    }
    // The recorded waits return at once, so a chain that retries doesn't sleep for real. The sleep
    // function points into the fixture's waits member, which is fine because the call returns only
    // after the task is done.
    std::expected<AccountSummary, LoginFailure> sign_in() {
        return test::run_sign_in_task(complete_microsoft_login(client, microsoft_tokens(), app, waits.sleep()));
    }
    // A store that can't be loaded is recorded as a test failure, and an empty one is returned so
    // that the caller can go on. A check for no accounts therefore can't hide a load error.
    AccountStore stored() const {
        auto store = load_account_store(app.get());
        EXPECT_TRUE(store) << store.error();
        return store.value_or(AccountStore{});
    }

    // Must stay ahead of the next two members: both build their paths from it while they are
    // initialised, and members are destroyed in reverse order, so the directory object outlives
    // them.
    test::TempDir home;
    test::ScopedEnv secrets_home{"XDG_CONFIG_HOME", (home / "config").c_str()};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(home / "app-data");
};

TEST_F(SignInCompletionOnFake, StoresTheActiveAccountAndAnswersItsSummary) {
    const auto before = completion_test_now_seconds();
    const auto summary = sign_in();
    const auto after = completion_test_now_seconds();
    ASSERT_TRUE(summary) << summary.error().message;
    const auto& fake = services.account();
    EXPECT_EQ(*summary, (AccountSummary{fake.profile_id, fake.profile_name, ""}));

    const auto store = stored();
    ASSERT_EQ(store.accounts.size(), 1u);
    const auto& account = store.accounts[0];
    EXPECT_EQ(store.active_account_id, fake.profile_id);
    EXPECT_EQ(account.id, fake.profile_id);
    EXPECT_EQ(account.username, fake.profile_name);
    EXPECT_EQ(account.msa_refresh_token, fake.microsoft_refresh_token);
    EXPECT_EQ(account.mc_access_token, fake.minecraft_access_token);
    // The login answer has no refresh token: the access token stands in for it.
    EXPECT_EQ(account.mc_refresh_token, fake.minecraft_access_token);
    // The account has to expire 86400 seconds after a moment between the two clock readings. With
    // before = 1000 and after = 1002, the values 87400 to 87402 pass.
    EXPECT_GE(account.expires_at, before + 86400);
    EXPECT_LE(account.expires_at, after + 86400);
    // A completed sign-in has nothing to resume, so no Microsoft tokens may be left.
    EXPECT_FALSE(kept_microsoft_tokens().take());
    EXPECT_TRUE(app->events().empty());
}

TEST_F(SignInCompletionOnFake, TheJournalHoldsTheFourRequestsByteForByte) {
    ASSERT_TRUE(sign_in());
    const auto journal = services.journal();
    // This has to be an ASSERT: the loop runs over the journal but also indexes sent, so a fifth
    // request would read past the end of the array.
    ASSERT_EQ(journal.size(), 4u);
    const std::pair<std::string, std::string> sent[] = {
        {"user.auth.xboxlive.com", "POST /user/authenticate"},
        {"xsts.auth.xboxlive.com", "POST /xsts/authorize"},
        {"api.minecraftservices.com", "POST /authentication/login_with_xbox"},
        {"api.minecraftservices.com", "GET /minecraft/profile"},
    };
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const auto& request = journal[i].request;
        EXPECT_EQ(journal[i].host(), sent[i].first);
        EXPECT_EQ(request.method + " " + request.target, sent[i].second);
        EXPECT_FALSE(request.headers.contains("User-Agent")) << sent[i].second;
        // Only the profile request, at index 3, authenticates with a header. The login before it
        // carries its credentials in the body.
        EXPECT_EQ(request.headers.contains("Authorization"), i == 3) << sent[i].second;
    }
    EXPECT_TRUE(journal[0].request.body.find(R"("RpsTicket":"t=ms-access-token-1")") != std::string::npos);
    // The identity token joins the results of both Xbox steps: the user hash uhs-1234 after "x=",
    // then a semicolon and the XSTS token.
    EXPECT_EQ(journal[2].request.body, R"({"identityToken":"XBL3.0 x=uhs-1234;xsts-token-1"})");
    EXPECT_EQ(test::own_headers(journal[3].request),
              (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer mc-access-token-1"}}));
    EXPECT_EQ(journal[3].request.body, "");
}

TEST_F(SignInCompletionOnFake, SigningInAgainReplacesTheAccountInItsPlace) {
    const auto& fake = services.account();
    // The account that signs in again is placed between two others, so that both appending it and
    // moving it to the front would show. Another account is active at first, which makes the later
    // check of active_account_id prove a change.
    ASSERT_TRUE(store_signed_in_account(app.get(), {.id = "first", .username = "First"}, SignedInAccount::make_active));
    ASSERT_TRUE(store_signed_in_account(app.get(), {.id = fake.profile_id, .username = "OldName", .mc_access_token = "old"}));
    ASSERT_TRUE(store_signed_in_account(app.get(), {.id = "third", .username = "Third"}));
    ASSERT_TRUE(sign_in());
    const auto store = stored();
    ASSERT_EQ(store.accounts.size(), 3u);
    EXPECT_EQ(store.accounts[0].id, "first");
    EXPECT_EQ(store.accounts[1].id, fake.profile_id);
    EXPECT_EQ(store.accounts[1].username, fake.profile_name);
    EXPECT_EQ(store.accounts[1].mc_access_token, fake.minecraft_access_token);
    EXPECT_EQ(store.accounts[2].id, "third");
    EXPECT_EQ(store.active_account_id, fake.profile_id);
}

// Each row replaces the answer of one route, and the steps before that route succeed as usual. A
// missing Minecraft or Xbox profile and a closed region are final; the other failures here can be
// resumed.
TEST_F(SignInCompletionOnFake, FailuresSayWhetherTheTokensAreKeptForAResume) {
    struct Row {
        const char* name;
        test::FakeRoute route;
        test::FakeResponse answer;
        // Empty when the message ends in the JSON parser's own words; then just the fixed
        // beginning is compared.
        std::string message;
        bool resumable;
    };
    const Row rows[] = {
        {"no profile", routes::minecraft_profile, {.status = 404, .body = "{}"},
         "No Minecraft profile found. Purchase Minecraft Java or create a profile first.", false},
        {"profile error", routes::minecraft_profile, {.status = 500, .body = "boom"},
         "Profile fetch failed (500 Internal Server Error): boom", true},
        {"profile without name", routes::minecraft_profile, {.status = 200, .body = R"({"id":"abc","name":7})"},
         R"(Minecraft profile missing name: {"id":"abc","name":7})", true},
        {"profile without id", routes::minecraft_profile, {.status = 200, .body = R"({"name":"N"})"},
         R"(Minecraft profile missing id: {"name":"N"})", true},
        {"profile not JSON", routes::minecraft_profile, {.status = 200, .body = "<html>"}, "", true},
        {"no Xbox profile", routes::xbox_user_auth, {.status = 400, .body = R"({"XErr":2148916233})"},
         "This Microsoft account has no Xbox profile. Create one at xbox.com or buy Minecraft first.", false},
        {"XSTS region", routes::xsts_authorize, {.status = 401, .body = R"({"XErr":2148916235})"},
         "XSTS is not available in your region.", false},
        {"login refused", routes::minecraft_login, {.status = 403, .body = R"({"access_token":"leak"})"},
         R"(Minecraft login failed (403 Forbidden): {"access_token":"<hidden>"})", true},
    };
    for (const auto& row : rows) {
        // One queued answer per row is enough, as none of these failures is retried. An answer
        // left unused would be met by a later row.
        services.push(row.route, row.answer);
        const auto result = sign_in();
        ASSERT_FALSE(result) << row.name;
        if (row.message.empty()) {
            EXPECT_TRUE(result.error().message.starts_with("Minecraft profile response: invalid JSON (")) << row.name;
        } else {
            EXPECT_EQ(result.error().message, row.message) << row.name;
        }
        EXPECT_EQ(result.error().resumable, row.resumable) << row.name;
        // Tokens must be kept exactly when the failure says it is resumable. Leftovers would show
        // up too: "no Xbox profile" expects none right after a row that kept some.
        const auto kept = kept_microsoft_tokens().take();
        EXPECT_EQ(kept.has_value(), row.resumable) << row.name;
        if (kept) {
            EXPECT_EQ(kept->refresh_token, services.account().microsoft_refresh_token) << row.name;
        }
        // A failed chain must not write an account, whichever step it stopped at.
        EXPECT_TRUE(stored().accounts.empty()) << row.name;
    }
}

TEST_F(SignInCompletionOnFake, RateLimitedLoginsTellTheFrontEndAndStayResumable) {
    // Four refusals use up the first try and its three retries. With fewer, the next request would
    // get the fake's normal answer and the sign-in would succeed.
    for (int i = 0; i < 4; ++i) services.push(routes::minecraft_login, {.status = 429, .body = "later"});
    const auto result = sign_in();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (LoginFailure{"Minecraft login failed (429 Too Many Requests): later", true}));
    EXPECT_EQ(services.journal(routes::minecraft_login).size(), 4u);
    const auto events = app->events();
    // One event goes out for each wait between tries, so four tries give three events. The last
    // refusal is followed by no wait and becomes the result instead.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "microsoft-login-retry");
    EXPECT_EQ(events[0].window, "");
    EXPECT_EQ(events[0].payload_json, R"({"seconds":5,"attempt":1,"attempts":3})");
    EXPECT_EQ(events[2].payload_json, R"({"seconds":30,"attempt":3,"attempts":3})");
    EXPECT_TRUE(kept_microsoft_tokens().take());
}

TEST_F(SignInCompletionOnFake, AnExpiryGivenAsTextIsCountedFromTheCompletion) {
    const auto& fake = services.account();
    // The lifetime is a JSON string here, not a number, and must still count as 3600 seconds. This
    // answer also has a refresh token, which must be stored in place of the access token fallback.
    services.push(routes::minecraft_login, {.status = 200,
                                            .body = R"({"access_token":")" + fake.minecraft_access_token +
                                                    R"(","refresh_token":"mc-refresh","expires_in":"3600"})"});
    const auto before = completion_test_now_seconds();
    ASSERT_TRUE(sign_in());
    // On an empty store at() throws, which fails the test, where operator[] would be undefined
    // behaviour.
    const auto account = stored().accounts.at(0);
    EXPECT_EQ(account.mc_refresh_token, "mc-refresh");
    EXPECT_GE(account.expires_at, before + 3600);
    EXPECT_LE(account.expires_at, completion_test_now_seconds() + 3600);
}

TEST_F(SignInCompletionOnFake, AnExpiryBeyondTheRangeIsHeldAtItsEnd) {
    const auto& fake = services.account();
    // The lifetime is the largest signed 64-bit value, so adding the current time would overflow.
    // The sum has to stop at that maximum, which is why an exact value can be expected here
    // without reading the clock.
    services.push(routes::minecraft_login, {.status = 200,
                                            .body = R"({"access_token":")" + fake.minecraft_access_token +
                                                    R"(","expires_in":9223372036854775807})"});
    ASSERT_TRUE(sign_in());
    EXPECT_EQ(stored().accounts.at(0).expires_at, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace ruvo::accounts

/*
 * Checks how the Minecraft login step reads its answers and when it repeats a refused request. The
 * first tests feed tables of text straight to the parsers and the expiry sum. The fixture tests
 * run login_with_xbox against fake services: a test queues answers with push, logs in, then
 * compares the request journal, the recorded waits and the events kept by the app handle. A
 * request that finds no queued answer gets the fake's default one, which is how a run of refusals
 * can end in success. The counter of simulated refusals is shared by all tests, so the fixture
 * sets it back to zero.
 */
#include "accounts/minecraft_login.hpp"

#include <limits>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "accounts/sign_in_harness.hpp"
#include "accounts/simulated_login.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::accounts {
namespace {

using test::fake_routes::minecraft_login;

// The value must fit an unsigned 64-bit integer: 18446744073709551615 is the largest that reads,
// and one more gives nullopt instead of wrapping. Blanks around the digits and a single plus sign
// are accepted. A date, a minus sign, a fraction or a stray byte after the digits makes the whole
// header unreadable, so no leading number is salvaged from it.
TEST(RetryAfter, OnlyWholeSecondsCount) {
    const std::pair<std::string, std::optional<std::uint64_t>> rows[] = {
        {"120", 120},
        {"0", 0},
        {"+5", 5},
        {" \t7 ", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"++5", std::nullopt},
        {"", std::nullopt},
        {"5\x01", std::nullopt},
        {"5\xc3\xa9", std::nullopt},
    };
    for (const auto& [header, seconds] : rows) EXPECT_EQ(parse_retry_after(header), seconds) << header;
}

// Only a missing access token is an error, so odd values elsewhere must not fail the login. A
// refresh_token that is not a string counts as absent. expires_in may be a number or a string of
// whole seconds; a fraction, a unit or a value past the signed 64-bit range falls back to 86400,
// while a negative one is kept as it is.
TEST(MinecraftLoginAnswer, ReadsTokensAndExpiry) {
    struct Row {
        std::string body;
        MinecraftLoginResponse expected;
    };
    const Row rows[] = {
        {R"({"access_token":"mc","refresh_token":"r","expires_in":3600})", {"mc", "r", 3600}},
        {R"({"access_token":"mc"})", {"mc", std::nullopt, 86400}},
        {R"({"access_token":"mc","refresh_token":5,"expires_in":"3600"})", {"mc", std::nullopt, 3600}},
        {R"({"access_token":"mc","expires_in":"+60"})", {"mc", std::nullopt, 60}},
        {R"({"access_token":"mc","expires_in":-5})", {"mc", std::nullopt, -5}},
        {R"({"access_token":"mc","expires_in":1.5})", {"mc", std::nullopt, 86400}},
        {R"({"access_token":"mc","expires_in":"9223372036854775808"})", {"mc", std::nullopt, 86400}},
        {R"({"access_token":"mc","expires_in":9223372036854775808})", {"mc", std::nullopt, 86400}},
        {R"({"access_token":"mc","expires_in":"1h"})", {"mc", std::nullopt, 86400}},
    };
    for (const auto& row : rows) EXPECT_EQ(parse_minecraft_login_response(row.body), row.expected) << row.body;
}

// Error texts quote the body, so values under token-like keys are replaced first, at nested levels
// too. Other fields such as error stay readable, and the key order is kept.
TEST(MinecraftLoginAnswer, AQuotedBodyNeverShowsAToken) {
    EXPECT_EQ(parse_minecraft_login_response(R"({"refresh_token":"M.R3_live","nested":{"idToken":"x"},"error":"e"})").error(),
              R"(Minecraft login missing access_token: {"refresh_token":"<hidden>","nested":{"idToken":"<hidden>"},"error":"e"})");
    EXPECT_EQ(parse_minecraft_login_response("[]").error(), "Minecraft login missing access_token: []");
    // Just the start is compared, which keeps the parser's own wording inside the parentheses out
    // of the test.
    EXPECT_TRUE(parse_minecraft_login_response("").error().starts_with("Minecraft login response: invalid JSON ("));
}

// The sum stops at the ends of the signed 64-bit range, because signed overflow is undefined in
// C++. An ordinary case adds up plainly: 1700000000 + 86400 = 1700086400. With -10 and the lowest
// value the true sum would lie below the range, so the lowest value itself comes back.
TEST(MinecraftLoginAnswer, ExpiryHoldsAtTheEndsOfTheRange) {
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(expiry_after(1'700'000'000, 86400), 1'700'086'400);
    EXPECT_EQ(expiry_after(1'700'000'000, -5), 1'699'999'995);
    EXPECT_EQ(expiry_after(1'700'000'000, top), top);
    EXPECT_EQ(expiry_after(-10, bottom), bottom);
}

class MinecraftLoginOnFake : public test::SignInServicesTest {
protected:
    // A test that stops early may leave simulated refusals in the shared counter, and these would
    // refuse the next test's login.
    ~MinecraftLoginOnFake() override { simulate_login_rate_limits(0); }

    // With observed false the observer stays empty, which login_with_xbox takes as a request not
    // to retry. The sleep passed in records each wait, so the expected seconds can be compared
    // afterwards.
    Result<MinecraftLoginResponse> log_in(bool observed) {
        LoginRetryObserver observer;
        if (observed) observer = [this](std::uint64_t s, std::uint32_t a, std::uint32_t n) { emit_login_retry(app, s, a, n); };
        return test::run_sign_in_task(login_with_xbox(client, services.account().xsts_token,
                                                      services.account().user_hash, observer, waits.sleep()));
    }
    // Gives the retry payloads in the order they were emitted and fails the test if an event of
    // another name is among them.
    std::vector<std::string> payloads() const {
        std::vector<std::string> sent;
        for (const auto& event : app.events()) {
            EXPECT_EQ(event.name, "microsoft-login-retry");
            sent.push_back(event.payload_json);
        }
        return sent;
    }
    // An empty retry_after leaves the header out altogether, so the login falls back to its own
    // waiting times.
    static test::FakeResponse refused(std::string retry_after, std::string body = "{}") {
        test::FakeResponse answer{.status = 429, .body = std::move(body)};
        if (!retry_after.empty()) answer.headers.add("Retry-After", std::move(retry_after));
        return answer;
    }

    test::RecordingAppHandle app;
};

TEST_F(MinecraftLoginOnFake, TheRequestCarriesTheIdentityTokenAndOnlyItsContentType) {
    const auto login = log_in(false);
    ASSERT_TRUE(login) << login.error();
    EXPECT_EQ(login->access_token, services.account().minecraft_access_token);
    const auto sent = services.journal(minecraft_login);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host(), "api.minecraftservices.com");
    EXPECT_EQ(sent[0].request.body, R"({"identityToken":"XBL3.0 x=uhs-1234;xsts-token-1"})");
    EXPECT_EQ(test::own_headers(sent[0].request),
              (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"}}));
}

// Each refusal shows one rule: 120 is cut to 60, 0 is raised to 1, and the unreadable date leaves
// the built-in wait of the third retry, 30. The fourth request meets no queued answer and
// succeeds, hence four journal entries for three waits.
TEST_F(MinecraftLoginOnFake, RetryAfterDecidesTheWaitWithinOneToSixtySecondsADateDoesNot) {
    services.push(minecraft_login, refused("120"));
    services.push(minecraft_login, refused("0"));
    services.push(minecraft_login, refused("Wed, 21 Oct 2026 07:28:00 GMT"));
    testing::internal::CaptureStdout();
    const auto login = log_in(true);
    const auto printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(login) << login.error();
    EXPECT_EQ(waits.seconds(), (std::vector<long>{60, 1, 30}));
    EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"seconds":60,"attempt":1,"attempts":3})",
                                                     R"({"seconds":1,"attempt":2,"attempts":3})",
                                                     R"({"seconds":30,"attempt":3,"attempts":3})"}));
    EXPECT_EQ(printed,
              "[VO] login_with_xbox 429, retry 1/3 in 60s\n[VO] login_with_xbox 429, retry 2/3 in 1s\n"
              "[VO] login_with_xbox 429, retry 3/3 in 30s\n");
    EXPECT_EQ(services.journal(minecraft_login).size(), 4u);
}

// One request and three retries are the limit. Without a Retry-After header the waits are 5, 15
// and 30 seconds, and the error quotes the last answer, not the first.
TEST_F(MinecraftLoginOnFake, FourRefusalsEndWithTheFourthBody) {
    // Doubled braces are how fmt writes a literal brace, so i = 1 gives the body {"try":1}.
    for (int i = 1; i <= 4; ++i) services.push(minecraft_login, refused("", fmt::format("{{\"try\":{}}}", i)));
    const auto login = log_in(true);
    ASSERT_FALSE(login);
    EXPECT_EQ(login.error(), R"(Minecraft login failed (429 Too Many Requests): {"try":4})");
    EXPECT_EQ(services.journal(minecraft_login).size(), 4u);
    EXPECT_EQ(waits.seconds(), (std::vector<long>{5, 15, 30}));
    EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"seconds":5,"attempt":1,"attempts":3})",
                                                     R"({"seconds":15,"attempt":2,"attempts":3})",
                                                     R"({"seconds":30,"attempt":3,"attempts":3})"}));
}

// The Retry-After of 1 second is ignored here: without an observer there is no wait, event,
// printed line or second request.
TEST_F(MinecraftLoginOnFake, WithoutAnObserverARefusalIsFinalAtOnce) {
    services.push(minecraft_login, refused("1", "slow down"));
    testing::internal::CaptureStdout();
    const auto login = log_in(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(login.error(), "Minecraft login failed (429 Too Many Requests): slow down");
    EXPECT_EQ(services.journal(minecraft_login).size(), 1u);
    EXPECT_TRUE(waits.seconds().empty());
    EXPECT_TRUE(app.events().empty());
}

TEST_F(MinecraftLoginOnFake, OtherStatusesAndBadAnswersAreNotRetried) {
    const std::pair<test::FakeResponse, std::string> rows[] = {
        {{.status = 500, .body = R"({"refresh_token":"r"})"},
         R"(Minecraft login failed (500 Internal Server Error): {"refresh_token":"<hidden>"})"},
        {{.status = 401}, "Minecraft login failed (401 Unauthorized): "},
        {{.status = 200, .body = R"({"token_type":"Bearer"})"},
         R"(Minecraft login missing access_token: {"token_type":"<hidden>"})"},
    };
    // Every pass queues one answer and must use exactly one request. A retry would add an entry,
    // and the journal would then outgrow the table.
    for (const auto& [answer, message] : rows) {
        services.push(minecraft_login, answer);
        EXPECT_EQ(log_in(true).error(), message);
    }
    EXPECT_EQ(services.journal(minecraft_login).size(), std::size(rows));
    EXPECT_TRUE(app.events().empty());
}

// Each simulated refusal takes one from the counter and stands in for a request, so after two of
// them a single real request reaches the fake service.
TEST_F(MinecraftLoginOnFake, SimulatedRefusalsWaitFourSecondsAndSendNothing) {
    simulate_login_rate_limits(2);
    ASSERT_TRUE(log_in(true));
    EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"seconds":4,"attempt":1,"attempts":3})",
                                                     R"({"seconds":4,"attempt":2,"attempts":3})"}));
    EXPECT_EQ(services.journal(minecraft_login).size(), 1u);
    EXPECT_EQ(SIMULATED_LOGIN_RATE_LIMITS.load(), 0u);
}

// The four attempts of one login use up four of the six refusals, leaving 2 and an empty journal.
TEST_F(MinecraftLoginOnFake, ASimulationLongerThanTheRetriesEndsWithItsMessage) {
    simulate_login_rate_limits(6);
    EXPECT_EQ(log_in(true).error(), "Minecraft login failed (429 Too Many Requests): simulated in developer settings");
    EXPECT_EQ(SIMULATED_LOGIN_RATE_LIMITS.load(), 2u);
    EXPECT_TRUE(services.journal(minecraft_login).empty());
    // Larger settings are capped at 10. The unobserved login then makes one attempt, which brings
    // the counter to 9.
    simulate_login_rate_limits(50);
    EXPECT_EQ(SIMULATED_LOGIN_RATE_LIMITS.load(), 10u);
    EXPECT_FALSE(log_in(false));
    EXPECT_EQ(SIMULATED_LOGIN_RATE_LIMITS.load(), 9u);
    simulate_login_rate_limits(0);
    EXPECT_TRUE(log_in(false));
}

}  // namespace
}  // namespace ruvo::accounts

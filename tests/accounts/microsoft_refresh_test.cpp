/*
 * Checks how a Microsoft refresh token is traded for new tokens: the exact form that is sent and
 * how each kind of answer is read. Tests queue an answer at the fake token endpoint, run the
 * refresh to its end and then look at the result or at the recorded request. One test leaves the
 * fake services aside and points the login endpoint at an address that does not answer.
 */
#include "accounts/microsoft_refresh.hpp"

#include <string>

#include <gtest/gtest.h>

#include "accounts/sign_in_harness.hpp"

namespace ruvo::accounts {
namespace {

namespace routes = test::fake_routes;

class MicrosoftRefreshOnFake : public test::SignInServicesTest {
protected:
    // Blocks until the refresh is done, so the journal already holds the request when this
    // returns.
    Result<RefreshedMicrosoftTokens> refresh(std::string token) {
        return test::run_sign_in_task(refresh_microsoft_token(client, std::move(token)));
    }
};

// The token is chosen for its awkward characters: the space is sent as "%20" and not "+", while
// "+", "/" and "=" become "%2B", "%2F" and "%3D". Left bare, a "+" could be read as a space by a
// form decoder.
TEST_F(MicrosoftRefreshOnFake, SendsTheFourFieldsInOrderAsAForm) {
    const auto refreshed = refresh("M.R3 a+b/c=");
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(*refreshed, (RefreshedMicrosoftTokens{services.account().microsoft_access_token,
                                                    services.account().microsoft_refresh_token, 3600}));
    const auto sent = services.journal(routes::microsoft_token);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.body,
              "client_id=00000000402b5328&grant_type=refresh_token&refresh_token=M.R3%20a%2Bb%2Fc%3D"
              "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL");
    EXPECT_EQ(test::own_headers(sent[0].request),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}}));
}

TEST_F(MicrosoftRefreshOnFake, AnEmptyRefreshTokenIsStillSent) {
    services.push(routes::microsoft_token, {.status = 400, .body = R"({"error":"invalid_request"})"});
    EXPECT_EQ(refresh("").error(), "invalid_request");
    const auto sent = services.journal(routes::microsoft_token);
    ASSERT_EQ(sent.size(), 1u);
    // The "&" on both sides shows that the field is present with an empty value, not left out. The
    // refusal comes from the service, not from a check beforehand.
    EXPECT_NE(sent[0].request.body.find("&refresh_token=&"), std::string::npos) << sent[0].request.body;
}

TEST_F(MicrosoftRefreshOnFake, TheAnswerAloneDecidesWhateverTheStatus) {
    struct Row {
        int status;
        std::string body;
        Result<RefreshedMicrosoftTokens> expected;
    };
    // An error field wins even when tokens come with it, and its description is preferred to its
    // code. Without an error, tokens count as success even under status 500. A missing expires_in
    // becomes 3600, and "+7200" is read as 7200. Form answers are accepted too: "a%41" decodes to
    // "aA", while the "+" in "r+s" stays.
    const Row rows[] = {
        {400, R"({"error":"invalid_grant","error_description":"The token was revoked."})",
         fail("The token was revoked.")},
        {200, R"({"error":"invalid_grant","error_description":"The token was revoked."})",
         fail("The token was revoked.")},
        {400, R"({"error":"invalid_grant","access_token":"a","refresh_token":"r"})", fail("invalid_grant")},
        {200, R"({"access_token":"a","refresh_token":"r"})", RefreshedMicrosoftTokens{"a", "r", 3600}},
        {500, R"({"access_token":"a","refresh_token":"r","expires_in":"+7200"})", RefreshedMicrosoftTokens{"a", "r", 7200}},
        {200, "access_token=a%41&refresh_token=r+s&expires_in=60", RefreshedMicrosoftTokens{"aA", "r+s", 60}},
        {200, R"({"access_token":"a"})", fail("No refresh token returned")},
        {200, "{}", fail("Microsoft refresh missing access_token: {}")},
        {200, " \r\n", fail("Microsoft token response was empty")},
        // The quoted answer never shows the refresh token it carries.
        {200, R"({"access_token":7,"refresh_token":"M.R3-secret"})",
         fail(R"(Microsoft refresh missing access_token: {"access_token":"<hidden>","refresh_token":"<hidden>"})")},
    };
    for (const auto& row : rows) {
        services.push(routes::microsoft_token, {.status = row.status, .body = row.body});
        // Compares the whole `Result`, so a row fails both on a wrong value or message and on
        // success where an error was expected.
        EXPECT_EQ(refresh("r0"), row.expected) << row.status << " " << row.body;
    }
}

TEST(MicrosoftRefreshTransport, NoAnswerIsTheClientsOwnText) {
    // Loopback port 1 is expected to have no listener, so the connection fails at once. The
    // override has to stay alive during the call. The error text belongs to the HTTP client and
    // may differ by system, so the test only asks that there is one.
    test::ScopedEndpoints endpoints([](core::http::Endpoints& e) { e.microsoft_login = "http://127.0.0.1:1"; });
    const auto refreshed =
        test::run_sign_in_task(refresh_microsoft_token(core::http::shared_http_client(), "r0"));
    ASSERT_FALSE(refreshed);
    EXPECT_FALSE(refreshed.error().empty());
}

}  // namespace
}  // namespace ruvo::accounts

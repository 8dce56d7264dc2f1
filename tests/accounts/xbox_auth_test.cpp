/*
 * Checks the two Xbox steps of the sign-in by themselves. The first tests feed literal bodies to
 * the functions that read answers and word errors; the fixture tests send real requests to the
 * fake services and compare what arrived and what came back. Error texts can quote the server's
 * body, so the expected messages also show that token values are masked in them.
 */
#include "accounts/xbox_auth.hpp"

#include <string>

#include <gtest/gtest.h>

#include "accounts/sign_in_harness.hpp"

namespace ruvo::accounts {
namespace {

using test::fake_routes::xbox_user_auth;
using test::fake_routes::xsts_authorize;

TEST(XboxErrorMessage, XErrCodesAndStatusForms) {
    struct Row {
        std::string body;
        int status;
        std::string message;
    };
    // There are three outcomes: a known code gives its own sentence, another integer code is
    // printed as a number, and the rest falls back to status and body. Only a JSON integer that
    // fits signed 64 bits counts as a code, so a quoted number, 2148916233.0 and
    // 9223372036854775808, one above the maximum, all fall back. A bare code inside an array is
    // accepted.
    const Row rows[] = {
        {R"({"XErr":2148916227})", 400, "This Xbox account has been banned."},
        {R"({"Identity":"0","XErr":2148916233,"Message":""})", 400,
         "This Microsoft account has no Xbox profile. Create one at xbox.com or buy Minecraft first."},
        {R"({"XErr":2148916234})", 400, "Accept the Xbox Terms of Service at login.live.com first."},
        {R"({"XErr":2148916235})", 400, "Xbox Live is not available in your region."},
        {R"({"XErr":2148916236})", 400, "This account requires age verification at login.live.com."},
        {R"({"XErr":2148916238})", 400, "This account is under 18 and must be added to a Microsoft family group."},
        {R"([2148916233])", 400,
         "This Microsoft account has no Xbox profile. Create one at xbox.com or buy Minecraft first."},
        {R"({"XErr":2148916239})", 400, "Xbox Live auth failed (XErr 2148916239)"},
        {R"({"XErr":-1})", 400, "Xbox Live auth failed (XErr -1)"},
        {R"({"XErr":"2148916233"})", 400, R"(Xbox Live auth failed: 400 Bad Request. {"XErr":"2148916233"})"},
        {R"({"XErr":2148916233.0})", 400, R"(Xbox Live auth failed: 400 Bad Request. {"XErr":2148916233.0})"},
        {R"({"XErr":9223372036854775808})", 400,
         R"(Xbox Live auth failed: 400 Bad Request. {"XErr":9223372036854775808})"},
        {R"({"XErr":null})", 403, R"(Xbox Live auth failed: 403 Forbidden. {"XErr":null})"},
        {"", 401, "Xbox Live auth failed: 401 Unauthorized"},
        {"", 599, "Xbox Live auth failed: 599 <unknown status code>"},
        {"oops", 503, "Xbox Live auth failed: 503 Service Unavailable. oops"},
        {R"({"refresh_token":"secret"})", 500, R"(Xbox Live auth failed: 500 Internal Server Error. {"refresh_token":"<hidden>"})"},
    };
    // The status shows only in the fallback form. An empty body adds nothing after the reason, so
    // 401 ends at "Unauthorized" without a full stop.
    for (const auto& row : rows) EXPECT_EQ(xbox_error_message(row.body, row.status), row.message) << row.body;
}

TEST(XboxAnswerReaders, TokenAndUserHash) {
    EXPECT_EQ(parse_xbox_token_response(R"({"Token":"xbl","DisplayClaims":{}})"), "xbl");
    // The member name must match exactly to be read, yet masking ignores case: the lower-case
    // token is reported as missing and still hidden in the message.
    EXPECT_EQ(parse_xbox_token_response(R"({"token":"xbl"})").error(),
              R"(Xbox Live response missing Token field: {"token":"<hidden>"})");
    EXPECT_TRUE(parse_xbox_token_response("<html>").error().starts_with("Xbox Live response: invalid JSON ("));

    const XstsAuthorization expected{"xsts", "77"};
    // The first entry supplies the user hash, so 77 is taken and 88 ignored. The next two lines
    // accept the spelling "Xui" and a single object in place of the array.
    EXPECT_EQ(parse_xsts_response(R"({"Token":"xsts","DisplayClaims":{"xui":[{"uhs":"77"},{"uhs":"88"}]}})"), expected);
    EXPECT_EQ(parse_xsts_response(R"({"Token":"xsts","DisplayClaims":{"Xui":[{"uhs":"77"}]}})"), expected);
    EXPECT_EQ(parse_xsts_response(R"({"Token":"xsts","DisplayClaims":{"xui":{"uhs":"77"}}})"), expected);
    EXPECT_EQ(parse_xsts_response(R"({"DisplayClaims":{}})").error(), R"(XSTS response missing Token field: {"DisplayClaims":{}})");
    // The quoted body is the parsed value written out again, so its keys come sorted and not in
    // the order received.
    EXPECT_EQ(parse_xsts_response(R"({"Token":"xsts","NotAfter":"x","DisplayClaims":{"xui":[]}})").error(),
              R"(XSTS response missing user hash: {"DisplayClaims":{"xui":[]},"NotAfter":"x","Token":"<hidden>"})");
    // A user hash that is a number counts as missing; it isn't turned into text.
    EXPECT_EQ(parse_xsts_response(R"({"Token":"xsts","DisplayClaims":{"xui":[{"uhs":7}]}})").error(),
              R"(XSTS response missing user hash: {"DisplayClaims":{"xui":[{"uhs":7}]},"Token":"<hidden>"})");
    const auto broken = parse_auth_json("{", "Minecraft login response");
    ASSERT_FALSE(broken);
    // The caller's label leads the message and the parser's detail stands in parentheses. The
    // detail is the library's wording, so just the two ends are compared.
    EXPECT_TRUE(broken.error().starts_with("Minecraft login response: invalid JSON (")) << broken.error();
    EXPECT_TRUE(broken.error().ends_with(")")) << broken.error();
}

// Runs each Xbox step separately with the fake account's tokens, so authorize() needs no
// authenticate() before it.
class XboxAuthOnFake : public test::SignInServicesTest {
protected:
    Result<std::string> authenticate() {
        return test::run_sign_in_task(authenticate_xbox_live(client, services.account().microsoft_access_token));
    }
    Result<XstsAuthorization> authorize() {
        return test::run_sign_in_task(authorize_xsts(client, services.account().xbox_user_token));
    }
    // Collects the RpsTicket of each user authentication request in the order sent, which shows
    // both how many tries were made and which prefix each one used.
    std::vector<std::string> tickets() {
        std::vector<std::string> sent;
        for (const auto& entry : services.journal(xbox_user_auth)) {
            sent.push_back(nlohmann::json::parse(entry.request.body)["Properties"]["RpsTicket"]);
        }
        return sent;
    }
};

TEST_F(XboxAuthOnFake, RequestsAreSortedCompactJsonWithTheThreeHeaders) {
    ASSERT_EQ(authenticate(), services.account().xbox_user_token);
    ASSERT_EQ(authorize(), (XstsAuthorization{services.account().xsts_token, services.account().user_hash}));
    const auto journal = services.journal();
    // Both steps together make exactly two requests, and the indexing below relies on that.
    ASSERT_EQ(journal.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Accept", "application/json"}, {"Content-Type", "application/json"}, {"x-xbl-contract-version", "1"}};
    EXPECT_EQ(journal[0].scheme, "https");
    EXPECT_EQ(journal[0].host(), "user.auth.xboxlive.com");
    EXPECT_EQ(journal[0].request.method, "POST");
    EXPECT_EQ(journal[0].request.target, "/user/authenticate");
    // Compares the full list in order, so an additional header, such as a User-Agent, would fail
    // as well. Host and Content-Length are already left out.
    EXPECT_EQ(test::own_headers(journal[0].request), headers);
    // The body is compared as text, which fixes the key order and the absence of spaces. The
    // access token must be prefixed with "t=" on the first try.
    EXPECT_EQ(journal[0].request.body,
              R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"t=ms-access-token-1","SiteName":"user.auth.xboxlive.com"},)"
              R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
    EXPECT_EQ(journal[1].host(), "xsts.auth.xboxlive.com");
    EXPECT_EQ(journal[1].request.target, "/xsts/authorize");
    EXPECT_EQ(test::own_headers(journal[1].request), headers);
    // The token returned by the first step travels as the single element of an array, without a
    // prefix.
    EXPECT_EQ(journal[1].request.body,
              R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-user-token-1"]},)"
              R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
}

TEST_F(XboxAuthOnFake, ACodelessRefusalOfTheTTicketTriesTheDTicketOnce) {
    // This refusal has no body and so no XErr code, which is what leads to the second ticket. Just
    // one answer is queued, so the retry with "d=" gets the fake's normal answer and succeeds.
    services.push(xbox_user_auth, {.status = 401});
    EXPECT_EQ(authenticate(), services.account().xbox_user_token);
    EXPECT_EQ(tickets(), (std::vector<std::string>{"t=ms-access-token-1", "d=ms-access-token-1"}));
}

TEST_F(XboxAuthOnFake, RefusalsOfTheUserAuthentication) {
    struct Row {
        const char* name;
        std::vector<test::FakeResponse> answers;
        std::string message;
        std::size_t requests;
    };
    // The request count tells whether the second ticket was tried. A refusal without a code leads
    // to it, even with a body that isn't JSON; an XErr code or a 2xx answer ends the step at once.
    // When both tickets are refused, the second answer gives the message, as in the last row.
    const Row rows[] = {
        {"two codeless 401s", {{.status = 401}, {.status = 401}}, "Xbox Live auth failed: 401 Unauthorized", 2},
        {"XErr at once", {{.status = 400, .body = R"({"XErr":2148916233})"}},
         "This Microsoft account has no Xbox profile. Create one at xbox.com or buy Minecraft first.", 1},
        {"2xx without Token", {{.status = 200, .body = R"({"DisplayClaims":{}})"}},
         R"(Xbox Live response missing Token field: {"DisplayClaims":{}})", 1},
        {"not JSON", {{.status = 503, .body = "oops"}, {.status = 503, .body = "oops"}},
         "Xbox Live auth failed: 503 Service Unavailable. oops", 2},
        {"XErr on the d ticket", {{.status = 401}, {.status = 400, .body = R"({"XErr":2148916227})"}},
         "This Xbox account has been banned.", 2},
    };
    for (const auto& row : rows) {
        // A new fake for each row starts with an empty journal, so the count covers that row
        // alone. The endpoints object is declared after the fake it refers to and is therefore
        // destroyed before it.
        test::FakeMinecraftServices fresh;
        test::ScopedEndpoints here([&](core::http::Endpoints& e) { fresh.apply_to(e); });
        for (const auto& answer : row.answers) fresh.push(xbox_user_auth, answer);
        const auto result = test::run_sign_in_task(authenticate_xbox_live(client, "ms-access-token-1"));
        ASSERT_FALSE(result) << row.name;
        EXPECT_EQ(result.error(), row.message) << row.name;
        EXPECT_EQ(fresh.journal(xbox_user_auth).size(), row.requests) << row.name;
    }
}

// The messages are those of the user authentication with "Xbox Live" replaced by "XSTS". The
// replacement reaches the quoted server text too: the body "Xbox Live down" is reported as "XSTS
// down". A sentence without those words stays the same.
TEST_F(XboxAuthOnFake, XstsRefusalsSayXsts) {
    const std::pair<test::FakeResponse, std::string> rows[] = {
        {{.status = 401, .body = R"({"XErr":2148916235})"}, "XSTS is not available in your region."},
        {{.status = 401, .body = R"({"XErr":2148916233})"},
         "This Microsoft account has no Xbox profile. Create one at xbox.com or buy Minecraft first."},
        {{.status = 401, .body = R"({"XErr":2148916239})"}, "XSTS auth failed (XErr 2148916239)"},
        {{.status = 401}, "XSTS auth failed: 401 Unauthorized"},
        {{.status = 502, .body = "Xbox Live down"}, "XSTS auth failed: 502 Bad Gateway. XSTS down"},
    };
    for (const auto& [answer, message] : rows) {
        services.push(xsts_authorize, answer);
        EXPECT_EQ(authorize().error(), message);
    }
    // As many requests as rows means that no refusal was retried, not even the 401 without a code:
    // this step has no second ticket to try.
    EXPECT_EQ(services.journal(xsts_authorize).size(), std::size(rows));
}

TEST_F(XboxAuthOnFake, ACutOffAnswerIsTheClientsOwnErrorAndNoSecondTicket) {
    services.push(xbox_user_auth, {.status = 200, .body = "{}", .break_after = 0});
    const auto result = authenticate();
    ASSERT_FALSE(result);
    // The wording comes from the HTTP client, so the test asks only for some text. A broken
    // transfer isn't a refusal of the ticket, hence the single request below.
    EXPECT_FALSE(result.error().empty());
    EXPECT_EQ(services.journal(xbox_user_auth).size(), 1u);
}

}  // namespace
}  // namespace ruvo::accounts

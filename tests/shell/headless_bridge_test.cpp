// The headless shell over plain HTTP: the window address, asset answers, the command gate.

#include <gtest/gtest.h>

#include "page_client.hpp"

namespace ruvo::test {
namespace {

// Speaks to the headless shell over HTTP as a page would. Opening the window address yields a
// cookie, and the page client sends it along with later requests. A command call passes the access
// check first and then goes to the harness's sink or to a shell plugin: results come as 200,
// errors and refusals as 400 with a JSON body, dropped calls as an empty 204. Each test starts its
// own harness, so a spent address or a recorded call does not reach another.
TEST(HeadlessPages, WindowAddressOpensOnceAndBindsTheCookie) {
    HeadlessHarness harness;
    const auto address = harness.address();
    // Redirects stay unfollowed so that the 302 itself, with its cookie and location, can be
    // examined.
    core::http::HttpClient http({.follow_redirects = std::nullopt});
    const auto first = http.get(address);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 302);
    EXPECT_EQ(first->headers.get("location"), "/index.html");
    EXPECT_NE(first->headers.get("set-cookie").value_or("").find("HttpOnly; SameSite=Strict"), std::string::npos);
    const auto again = http.get(address);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 404);  // one time only
}

TEST(HeadlessPages, PageComesFromTheAssetSourceWithItsHeadersAndTheBridgeFirst) {
    HeadlessHarness harness;
    const auto page = PageClient::open(harness);
    const auto index = page.get("/index.html");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.headers.get("content-security-policy"), "default-src 'self'; script-src 'self'; connect-src 'self'");
    EXPECT_EQ(index.headers.get("access-control-allow-origin"), page.origin);
    const auto bridge_at = index.body.find("<script src=\"/__ruvo/bridge.js\"></script>");
    ASSERT_NE(bridge_at, std::string::npos);
    // Plain scripts run in document order, so the bridge has to stand before app.js for the page's
    // own code to find it.
    EXPECT_LT(bridge_at, index.body.find("app.js"));
    const auto script = page.get("/app.js");
    EXPECT_EQ(script.headers.get("content-type"), "text/javascript");
    EXPECT_EQ(script.body.find("__ruvo/bridge.js"), std::string::npos);  // only pages get the bridge
    EXPECT_EQ(page.get("/missing.txt").status, 500);
}

TEST(HeadlessPages, NothingWithoutTheWindowCookieOrUnderAnotherHostName) {
    HeadlessHarness harness;
    auto page = PageClient::open(harness);
    core::http::Headers rebound;
    // Keeps the real port and changes only the name: from an origin ending in :4000 the text after
    // the last colon is 4000, while the first colon belongs to the scheme. The cookie is still
    // sent, so 421 comes from the host name alone.
    rebound.set("Host", "attacker.example:" + page.origin.substr(page.origin.rfind(':') + 1));
    EXPECT_EQ(page.get("/index.html", rebound).status, 421);
    page.cookie.clear();
    EXPECT_EQ(page.get("/index.html").status, 403);
    EXPECT_EQ(page.get("/__ruvo/bridge.js").status, 403);
}

// One call and its expected answer. The body is compared as raw JSON text, so string answers
// include their quotes.
struct GateCase {
    // Becomes part of the test's name, for which GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    std::string command;
    bool foreign_origin;
    int status;
    std::string body;
};

class HeadlessGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(HeadlessGate, AnswersAsTheCheckAndTheSinkDecide) {
    // The area nowhere and the command nothing do not exist, yet both are granted: the check comes
    // before the lookup, so without a grant these rows would get the ACL refusal and never reach
    // the not found answers.
    HeadlessHarness harness({.grants = {{"main", "plugin:app|version"}, {"main", "plugin:nowhere|thing"},
                                        {"main", "plugin:app|nothing"}}});
    const auto page = PageClient::open(harness);
    const auto& c = GetParam();
    const auto response = page.call(c.command, R"({"name":"test"})", "application/json", {},
                                    c.foreign_origin ? "http://127.0.0.1:1" : "");
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
}

// Program commands, without the plugin: prefix, need no grant from the window's own page; shell
// commands do, as version and name show. From a foreign origin both kinds are refused, granted or
// not.
INSTANTIATE_TEST_SUITE_P(
    Calls, HeadlessGate,
    ::testing::Values(
        GateCase{"program_command", "greet", false, 200, R"("hello test")"},
        GateCase{"program_error", "fail", false, 400, R"("it failed")"},
        GateCase{"program_json_rejection", "refuse", false, 400, std::string(refusal_json)},
        GateCase{"unknown_program_command", "get_nothing", false, 400, R"("Command get_nothing not found")"},
        GateCase{"program_command_from_foreign_page", "greet", true, 400, R"("Command greet not allowed by ACL")"},
        GateCase{"granted_shell_command", "plugin:app|version", false, 200, R"("0.19.3")"},
        GateCase{"shell_command_without_grant", "plugin:app|name", false, 400, R"("Command plugin:app|name not allowed by ACL")"},
        GateCase{"granted_command_from_foreign_page", "plugin:app|version", true, 400,
                 R"("Command plugin:app|version not allowed by ACL")"},
        GateCase{"unknown_area", "plugin:nowhere|thing", false, 400, R"("plugin nowhere not found")"},
        GateCase{"unknown_command_of_an_area", "plugin:app|nothing", false, 400, R"("Command nothing not found")"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HeadlessGate, WrongInvokeKeyGetsNoAnswerAndRunsNothing) {
    HeadlessHarness harness;
    const auto page = PageClient::open(harness);
    core::http::Headers headers;
    headers.set("X-Ruvo-Invoke-Key", std::string(64, '0'));
    const auto response = page.call("greet", "{}", "application/json", headers);
    EXPECT_EQ(response.status, 204);
    EXPECT_EQ(response.body, "");
    EXPECT_TRUE(harness.sink().names().empty());
}

TEST(HeadlessGate, CheckSeesTheEngineFactsAndMayDropTheCall) {
    std::mutex mutex;
    std::vector<std::string> seen;
    HarnessOptions options;
    options.access_check = [&](const shell::AccessRequest& request) {
        std::lock_guard lock(mutex);
        seen = {std::string(request.command), std::string(request.window), std::string(request.page_url),
                std::string(request.app_origin), request.local_page ? "local" : "remote"};
        return shell::AccessDecision::drop("dropped by the check");
    };
    HeadlessHarness harness(options);
    const auto page = PageClient::open(harness);
    EXPECT_EQ(page.call("greet").status, 204);
    EXPECT_TRUE(harness.sink().names().empty());
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"greet", "main", page.origin, page.origin, "local"}));
}

TEST(HeadlessGate, RawBodyArrivesWithThePageHeaders) {
    HeadlessHarness harness;
    const auto page = PageClient::open(harness);
    core::http::Headers headers;
    headers.set("x-file-name", "pack.zip");
    headers.set("x-mc-version", "1.21");
    // Six bytes with a zero among them: without the length the string would end after four, and
    // the size in the answer would be 4.
    const std::string bytes("PK\x03\x04\0\xff", 6);
    const auto response = page.call("raw", bytes, "application/octet-stream", headers);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"file":"pack.zip","size":6})");
    const auto call = harness.sink().calls().at(0);
    const auto& raw = std::get<shell::RawBody>(call.payload);
    EXPECT_EQ(std::string(raw.bytes.begin(), raw.bytes.end()), bytes);
    EXPECT_EQ(call.header("x-mc-version"), "1.21");
    EXPECT_EQ(call.header("x-ruvo-invoke-key"), "");  // the key stays with the shell
    EXPECT_EQ(call.window, "main");
}

TEST(HeadlessGate, ForgottenAnswerIsRejectedOnceTheLastCopyGoes) {
    HeadlessHarness harness;
    const auto page = PageClient::open(harness);
    // The call below blocks the test's thread until it is answered, so the release has to come
    // from a second one. It waits for the call to reach the sink, since before that there is
    // nothing to release.
    std::thread release([&] {
        while (harness.sink().names().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        harness.sink().release_held();
    });
    const auto held = page.call("hold");
    release.join();
    EXPECT_EQ(held.body, R"("released")");
}

}  // namespace
}  // namespace ruvo::test

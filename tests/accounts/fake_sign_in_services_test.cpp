// The fake services themselves: what the chain's tests and the skins and hosting tests rely on.

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "accounts/microsoft_tokens.hpp"
#include "core/http/clients.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::test {
namespace {

// The URL is worked out when this is called, so call it only once ScopedEndpoints is in place;
// otherwise the request would not be aimed at the fake.
core::http::Request fake_token_request(std::string body = "grant_type=authorization_code&code=M.C105_BAY.2.fake-code") {
    core::http::Request request{.method = "POST", .url = accounts::microsoft_token_url()};
    request.headers.add("Content-Type", "application/x-www-form-urlencoded");
    request.body = std::move(body);
    return request;
}

TEST(FakeSignInServices, TheMicrosoftPartCanRunOverPlainHttp) {
    FakeMinecraftServices services({.microsoft_over_http = true});
    ScopedEndpoints endpoints([&](core::http::Endpoints& e) { services.apply_to(e); });
    // Only the Microsoft part moves to plain HTTP on the loopback address. The Minecraft services
    // keep https and their real host name, with a port added.
    EXPECT_TRUE(core::http::endpoints().microsoft_login.starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(core::http::endpoints().minecraft_services.starts_with("https://api.minecraftservices.com:"));
    const auto answer = core::http::shared_http_client().send(fake_token_request());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    // The fake's default answer has to satisfy the launcher's own parser, or sign-in tests built
    // on it would fail for the wrong reason.
    const auto tokens = accounts::parse_microsoft_token_response(answer->body);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->access_token, services.account().microsoft_access_token);
    const auto journal = services.journal(fake_routes::microsoft_token);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].scheme, "http");
    EXPECT_EQ(journal[0].request.body, "grant_type=authorization_code&code=M.C105_BAY.2.fake-code");
}

TEST(FakeSignInServices, ScriptedAnswersComeFirstInOrderThenTheDefault) {
    FakeMinecraftServices services;
    ScopedEndpoints endpoints([&](core::http::Endpoints& e) { services.apply_to(e); });
    // Each pushed answer serves one request. Of the three sent below, the first gets 400, the
    // second 401 and the third the default 200.
    services.push(fake_routes::microsoft_token, {.status = 400, .body = "first"});
    // An answer may also be computed from the request, which here proves that the body arrived.
    services.push(fake_routes::microsoft_token, [](const RecordedRequest& request) {
        return FakeResponse{.status = 401, .body = "saw " + request.body};
    });
    const auto& client = core::http::shared_http_client();
    EXPECT_EQ(client.send(fake_token_request())->body, "first");
    EXPECT_EQ(client.send(fake_token_request())->body, "saw grant_type=authorization_code&code=M.C105_BAY.2.fake-code");
    EXPECT_EQ(client.send(fake_token_request())->status, 200);
    const auto journal = services.journal(fake_routes::microsoft_token);
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].scheme, "https");
    // The journal records the real host name, so routes on one server can be told apart by host.
    EXPECT_EQ(journal[0].host(), "login.live.com");
    // Another host's route of the same server is not this one.
    EXPECT_EQ(client.get(services.origin(fake_hosts::xsts_auth) + "/oauth20_token.srf")->status, 404);
}

TEST(FakeSignInServices, AHeldRouteAnswersOnlyWhenReleased) {
    FakeMinecraftServices services;
    ScopedEndpoints endpoints([&](core::http::Endpoints& e) { services.apply_to(e); });
    // The hold must be set before the request starts, or the answer could already be out.
    services.hold(fake_routes::microsoft_token);
    // Sent from another thread, because the call blocks until the route is released.
    auto pending = std::async(std::launch::async, [] { return core::http::shared_http_client().send(fake_token_request()); });
    // Waiting for the arrival first gives the timeout below its meaning: the request is held and
    // not merely slow to start.
    ASSERT_TRUE(services.wait_until_held(fake_routes::microsoft_token));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Has to come before pending.get(), which would otherwise wait for an answer that is still
    // held.
    services.release(fake_routes::microsoft_token);
    const auto answer = pending.get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    // Only the next request was held.
    EXPECT_EQ(core::http::shared_http_client().send(fake_token_request())->status, 200);
}

TEST(FakeSignInServices, TheAuthorizePageRedirectsWithACodeAndTheProfileChecksItsToken) {
    FakeMinecraftServices services;
    ScopedEndpoints endpoints([&](core::http::Endpoints& e) { services.apply_to(e); });
    // A client that follows redirects would go on to the Location address, and the 302 with its
    // code would never be seen.
    core::http::HttpClient no_redirects({.follow_redirects = std::nullopt});
    const auto page = no_redirects.get(accounts::microsoft_authorize_url() + "?client_id=00000000402b5328");
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->status, 302);
    EXPECT_EQ(page->headers.get("Location"),
              "https://login.live.com/oauth20_desktop.srf?code=M.C105_BAY.2.fake-code&lc=1033");
    core::http::Request profile{.url = core::http::endpoints().minecraft_services + "/minecraft/profile"};
    // This is not the token of the fake's account, so the profile must be refused with 401.
    profile.headers.add("Authorization", "Bearer someone-else");
    EXPECT_EQ(core::http::shared_http_client().send(profile)->status, 401);
}

}  // namespace
}  // namespace ruvo::test

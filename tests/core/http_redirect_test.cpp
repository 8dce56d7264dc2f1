// Redirects: followed up to the limit by the shared client, handed back by the download client,
// and never followed down to http or with credentials to another origin.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::core::http {
namespace {

using ::testing::HasSubstr;
using test::FakeHttpServer;
using test::FakeResponse;

TEST(HttpRedirect, TheSharedClientFollowsTenInARowButNotEleven) {
    FakeHttpServer server;
    server.route("GET", "/final", {.body = "arrived"});
    const auto ten = server.redirect_chain("ten", 10, "/final");
    const auto eleven = server.redirect_chain("eleven", 11, "/final", 301);

    auto followed = shared_http_client().get(server.url(ten));
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "arrived");
    EXPECT_EQ(followed->url, server.url("/final"));

    auto too_many = shared_http_client().get(server.url(eleven));
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "Too many redirects: more than 10 in a row.");
    EXPECT_EQ(server.requests().back().target, "/eleven/10");  // "/final" was never asked for
}

TEST(HttpRedirect, TheDownloadClientHandsTheRedirectBackUnchanged) {
    FakeHttpServer server;
    server.route("GET", "/file", {.status = 302, .headers = {{"Location", "/elsewhere"}}, .body = "moved"});

    auto response = download_http_client().value().get(server.url("/file"));

    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->headers.get("location"), "/elsewhere");
    EXPECT_EQ(response->body, "moved");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpRedirect, RewritesTheMethodAsBrowsersDo) {
    struct Case {
        int status;
        std::string method;
        std::string next_method;
        std::string next_body;
    };
    const Case cases[] = {
        {303, "POST", "GET", ""},   {303, "PUT", "GET", ""},     {303, "HEAD", "HEAD", ""},
        {302, "POST", "GET", ""},   {301, "POST", "GET", ""},    {302, "PUT", "PUT", "data"},
        {307, "POST", "POST", "data"}, {308, "PUT", "PUT", "data"},
    };
    for (const auto& c : cases) {
        FakeHttpServer server;
        server.route(c.method, "/form", FakeResponse::redirect("done?x=1", c.status));
        server.route(c.next_method, "/done", {.body = "ok"});

        Request request{.method = c.method, .url = server.url("/form")};
        if (c.method != "HEAD") {
            request.headers.add("Content-Type", "text/plain");
            request.body = "data";
        }

        auto response = shared_http_client().send(request);

        ASSERT_TRUE(response) << response.error();
        const auto next = server.requests().at(1);
        EXPECT_EQ(next.method, c.next_method) << c.status << ' ' << c.method;
        EXPECT_EQ(next.target, "/done?x=1");
        EXPECT_EQ(next.body, c.next_body) << c.status << ' ' << c.method;
        EXPECT_EQ(next.headers.contains("content-type"), !c.next_body.empty()) << c.status << ' ' << c.method;
    }
}

TEST(HttpRedirect, DropsCredentialsOnlyWhenTheOriginChanges) {
    FakeHttpServer first;
    FakeHttpServer second;
    second.route("GET", "/there", {.body = "other origin"});
    first.route("GET", "/here", {.body = "same origin"});
    first.route("GET", "/same", FakeResponse::redirect("/here"));
    first.route("GET", "/away", FakeResponse::redirect(second.url("/there")));
    const Headers sent{{"Authorization", "Bearer t"}, {"Cookie", "s=1"}, {"x-api-key", "k"},
                       {"X-Auth-Token", "a"},        {"Accept", "application/json"}, {"X-Trace", "t-1"}};

    ASSERT_TRUE(shared_http_client().send({.url = first.url("/same"), .headers = sent}));
    ASSERT_TRUE(shared_http_client().send({.url = first.url("/away"), .headers = sent}));

    const auto kept = first.requests().at(1).headers;
    for (const auto& [name, value] : sent) EXPECT_EQ(kept.get(name), value) << name;
    const auto moved = second.requests().at(0).headers;
    for (const char* name : {"Authorization", "Cookie", "x-api-key", "X-Auth-Token"}) {
        EXPECT_FALSE(moved.contains(name)) << name;
    }
    EXPECT_EQ(moved.get("accept"), "application/json");
    EXPECT_EQ(moved.get("x-trace"), "t-1");
}

TEST(HttpRedirect, RefusesToStepDownFromHttpsToHttp) {
    FakeHttpServer plain;
    FakeHttpServer secure({.https = true, .hosts = {"maker.ruvo.test"}});
    plain.route("GET", "/x", {.body = "plain"});
    secure.route("GET", "/down", FakeResponse::redirect(plain.url("/x")));
    test::ScopedEndpoints endpoints([&](Endpoints& e) { secure.apply_to(e); });

    auto response = shared_http_client().get(secure.url("/down"));

    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "Refused a redirect from https to plain http.");
    EXPECT_EQ(plain.connection_count(), 0u);
}

TEST(HttpRedirect, RefusesARedirectToAnotherScheme) {
    FakeHttpServer server;
    server.route("GET", "/ftp", FakeResponse::redirect("ftp://127.0.0.1/file"));

    auto response = shared_http_client().get(server.url("/ftp"));

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), HasSubstr("Unsupported URL scheme \"ftp\""));
}

TEST(HttpRedirect, HandsBackARedirectWithoutLocation) {
    FakeHttpServer server;
    server.route("GET", "/nowhere", {.status = 302});

    auto response = shared_http_client().get(server.url("/nowhere"));

    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 302);
}

}  // namespace
}  // namespace ruvo::core::http

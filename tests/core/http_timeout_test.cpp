// Connect, read and overall time-outs, with the clients' real settings shortened so that the
// tests take a second or two. The three limits are told apart by their error texts.

#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/http/client.hpp"
#include "core/http/clients.hpp"
#include "support/fake_http_server.hpp"
#include "support/full_backlog_listener.hpp"

namespace ruvo::core::http {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::Trickle;

// Starts from the clients' real settings and changes one limit, so the others cannot be what ends
// the request.
ClientSettings shared_with(std::chrono::milliseconds read_timeout) {
    auto settings = shared_client_settings();
    settings.read_timeout = read_timeout;
    return settings;
}

// The same for downloads, where the limit covers the whole request and not a single wait for data.
ClientSettings download_with(std::chrono::milliseconds overall_timeout) {
    auto settings = download_client_settings();
    settings.overall_timeout = overall_timeout;
    return settings;
}

TEST(HttpTimeout, ConnectingGivesUpAfterTheConnectTimeout) {
    test::FullBacklogListener listener;
    // Both kinds of client are tried. The loop variable is a copy, so shortening its limit touches
    // nothing else.
    for (auto settings : {shared_client_settings(), download_client_settings()}) {
        settings.connect_timeout = 300ms;
        auto response = HttpClient(settings).get(listener.url("/"));
        ASSERT_FALSE(response);
        // The text names the origin without the path and gives the limit in seconds, so 300 ms
        // reads as 0.3 s.
        EXPECT_EQ(response.error(),
                  "Connecting to http://127.0.0.1:" + std::to_string(listener.port()) + " timed out after 0.3 s.");
    }
}

TEST(HttpTimeout, AServerThatSendsNothingHitsTheReadTimeout) {
    FakeHttpServer server;
    // The route accepts the request and then stalls, so connecting succeeds and only the read
    // limit can run out.
    server.route("GET", "/silent", {.stall = true});

    auto response = HttpClient(shared_with(1s)).get(server.url("/silent"));

    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "No data from " + server.origin() + " for 1 s: the read timed out.");
}

TEST(HttpTimeout, TheReadTimeoutAppliesToEveryPieceOfTheBody) {
    FakeHttpServer server;
    // The first 5 bytes arrive at once and the rest would follow after 3 s. The 1 s limit must
    // therefore also hold in the middle of a body, not just before its first byte.
    server.route("GET", "/gap", {.body = "0123456789", .trickle = Trickle{.bytes = 5, .every = 3s}});

    auto response = HttpClient(shared_with(1s)).get(server.url("/gap"));

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), ::testing::HasSubstr("the read timed out"));
}

TEST(HttpTimeout, ABodyThatKeepsFlowingOutlastsTheReadTimeout) {
    FakeHttpServer server;
    const std::string body(12, 'f');
    // Twelve single bytes, 200 ms apart, take more than 2 s in all. That is over the 1 s limit,
    // but no single gap comes near it, so the request must succeed.
    server.route("GET", "/slow", {.body = body, .trickle = Trickle{.bytes = 1, .every = 200ms}});

    auto response = HttpClient(shared_with(1s)).get(server.url("/slow"));

    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, body);
}

TEST(HttpTimeout, ADownloadStillFlowingAtTheOverallTimeoutFails) {
    FakeHttpServer server;
    // Forty bytes at 100 ms each need about 4 s. Data never stops for long, so only the overall
    // limit of 1 s can end this.
    server.route("GET", "/long", {.body = std::string(40, 'l'), .trickle = Trickle{.bytes = 1, .every = 100ms}});

    auto response = HttpClient(download_with(1s)).get(server.url("/long"));

    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "The request to " + server.origin() + " took longer than 1 s.");
}

TEST(HttpTimeout, TheOverallTimeoutCoversEveryRedirect) {
    // Each answer alone comes well within the limit; the three together do not.
    FakeHttpServer server;
    // Two answers take 800 ms and the third brings the sum to 1200 ms. A limit that started afresh
    // at each redirect would see only 400 ms at a time and let the request through.
    server.route("GET", "/a", {.status = 302, .headers = {{"Location", "/b"}}, .delay = 400ms});
    server.route("GET", "/b", {.status = 302, .headers = {{"Location", "/c"}}, .delay = 400ms});
    server.route("GET", "/c", {.body = "late", .delay = 400ms});
    auto settings = download_with(1s);
    // Two redirects fit easily within ten, so the redirect count cannot be the cause of the
    // failure.
    settings.follow_redirects = 10;

    auto response = HttpClient(settings).get(server.url("/a"));

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), ::testing::HasSubstr("took longer than 1 s."));
}

}  // namespace
}  // namespace ruvo::core::http

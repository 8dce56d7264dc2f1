// A request whose body goes to a sink piece by piece, with a read time-out of its own.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/http/client.hpp"
#include "support/fake_http_server.hpp"

namespace ruvo::core::http {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeResponse;
using test::Trickle;

// Exercises the streaming path of a client, where a callback receives a successful body in pieces
// while a failed status keeps its body in the response. Each test starts its own fake server, sets
// the callback and limits in the transfer options, sends, then compares what the callback got with
// what came back. The last test separates two kinds of waiting, a slow callback and a silent
// server.
TEST(HttpBodySink, TwoHundredBodiesGoToTheSinkOthersStayInTheResponse) {
    FakeHttpServer server;
    server.route("GET", "/ok", FakeResponse{.body = std::string(3000, 'x'), .trickle = Trickle{.bytes = 1000, .every = 5ms}});
    server.route("GET", "/missing", FakeResponse{.status = 404, .body = "not here"});
    std::string sunk;
    TransferOptions options;
    options.body_sink = [&](std::string_view piece) -> Result<void> {
        sunk.append(piece);
        return {};
    };
    const HttpClient client;
    auto ok = client.send({.url = server.url("/ok")}, options);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(sunk, std::string(3000, 'x'));
    EXPECT_TRUE(ok->body.empty());

    // Without this the 3000 bytes of the first request would fail the emptiness check below.
    sunk.clear();
    auto missing = client.send({.url = server.url("/missing")}, options);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->body, "not here");
    EXPECT_TRUE(sunk.empty());
}

TEST(HttpBodySink, ASinkErrorEndsTheRequestWithItsText) {
    FakeHttpServer server;
    server.route("GET", "/ok", FakeResponse{.body = "abc"});
    TransferOptions options;
    options.body_sink = [](std::string_view) -> Result<void> { return fail("disk full"); };
    auto response = HttpClient().send({.url = server.url("/ok")}, options);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "disk full");
}

TEST(HttpBodySink, TheRequestsReadTimeOutCountsSilenceButNotTheSinksOwnPause) {
    FakeHttpServer server;
    server.route("GET", "/slow-sink", FakeResponse{.body = "abcd", .trickle = Trickle{.bytes = 2, .every = 10ms}});
    server.route("GET", "/silent", FakeResponse{.body = "abcd", .trickle = Trickle{.bytes = 1, .every = 4s}});
    TransferOptions options;
    options.read_timeout = 1s;
    options.read_timeout_text = "stalled";
    bool paused = false;
    options.body_sink = [&](std::string_view) -> Result<void> {
        // The pause is two and a half times the 1 s limit, so a timer that kept running during the
        // callback would end this request.
        if (!paused) std::this_thread::sleep_for(2500ms);  // a rate cap holding the transfer back
        paused = true;
        return {};
    };
    // A client whose own limit would never fire in this test.
    const HttpClient client(ClientSettings{.read_timeout = 60s});
    auto slow_sink = client.send({.url = server.url("/slow-sink")}, options);
    EXPECT_TRUE(slow_sink) << slow_sink.error();

    // Keeps the callback from sleeping, so the 4 s gap between the server's bytes is the only wait
    // that can pass the 1 s limit.
    paused = true;
    auto silent = client.send({.url = server.url("/silent")}, options);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "stalled");
}

}  // namespace
}  // namespace ruvo::core::http

// The host proxy against a plain loopback listener standing in for the game's LAN world; the
// test plays the front end by delivering "tunnel-bytes-to-minecraft".

#include "relay/host_proxy.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "relay/proxy_fixture.hpp"

namespace ruvo::relay::host_proxy_tests {
namespace {

using proxy_test::OutputTap;
using proxy_test::payloads_of;
using proxy_test::reason;
using proxy_test::Socket;

// Tests of the proxy's control functions and its events. The LAN port and the running session are
// reached through free functions, not through this fixture, so they outlive a test; the recording
// handle is new for each one.
class HostProxy : public ::testing::Test {
protected:
    // A test may end with the proxy armed or connected, and a session left running would refuse
    // the next start in this process. Stopping twice does no harm, so tests that already stopped
    // need no special case.
    void TearDown() override {
        (void)stop_host_tcp_proxy(app_);
    }
    void send_to_game(std::string_view bytes) {
        app_->deliver("tunnel-bytes-to-minecraft", write_tunnel_bytes_payload(bytes));
    }
    // Polls, because a session ends on its own time. It accepts at least the given count, so a
    // test that needs exactly one event also compares the whole list or its size.
    bool stopped_with(std::string_view why, std::size_t count = 1) {
        return ruvo::test::wait_until([&] {
            const auto stops = payloads_of(*app_, "host-proxy-stopped");
            return std::ranges::count(stops, reason(why)) >= static_cast<long>(count);
        });
    }

    std::shared_ptr<ruvo::test::RecordingAppHandle> app_ = std::make_shared<ruvo::test::RecordingAppHandle>();
};

// Needs a process in which no port was stored before: a stop does not clear the port, as the later
// test that arms again without a new report shows.
TEST_F(HostProxy, NeedsAReportedLanPortAndRunsOnceAtATime) {
    EXPECT_EQ(get_host_lan_port(), std::nullopt);
    EXPECT_EQ(start_host_tcp_proxy(app_).error(), "No Minecraft LAN port stored yet. Open a world to LAN first");
    OutputTap out(1);
    // The second report replaces the first, so 41234 is the port that is logged and armed.
    store_host_lan_port(25565);
    store_host_lan_port(41234);
    EXPECT_EQ(get_host_lan_port(), HostLanPort{41234});
    EXPECT_TRUE(out.has("[Host TCP Proxy] Stored Minecraft LAN port: 41234\n"));
    ASSERT_TRUE(start_host_tcp_proxy(app_));
    // Nothing has to listen on 41234: arming makes no connection, and this test delivers no guest
    // bytes.
    EXPECT_TRUE(out.has("[Host TCP Proxy] Armed. Waiting for first guest bytes before connecting to "
                        "127.0.0.1:41234 (gen=1)\n"));
    EXPECT_EQ(start_host_tcp_proxy(app_).error(), "Host TCP proxy is already running");
    EXPECT_TRUE(host_proxy_control().running());
    EXPECT_TRUE(app_->event_names().empty());
}

TEST_F(HostProxy, AStopWithNothingRunningStillReportsStoppedOnce) {
    OutputTap out(1);
    // With no session to cancel, the stop still succeeds and sends its event, but must not log a
    // cancellation.
    ASSERT_TRUE(stop_host_tcp_proxy(app_));
    EXPECT_EQ(payloads_of(*app_, "host-proxy-stopped"), std::vector<std::string>{reason("stopped")});
    EXPECT_FALSE(out.has("Cancel requested"));
}

TEST_F(HostProxy, AStopWhileArmedGivesOneStoppedAndTheSessionEndsAsStale) {
    // The listener is a temporary and is gone after this statement; only its port number is
    // needed, since no guest bytes arrive.
    store_host_lan_port(Socket::listen_on().port());
    OutputTap out(1);
    ASSERT_TRUE(start_host_tcp_proxy(app_));
    ASSERT_TRUE(stop_host_tcp_proxy(app_));
    // Waits for the last of the three lines, so the snapshot taken next holds all of them.
    ASSERT_TRUE(out.comes_to("[Host TCP Proxy] Cancelled before Minecraft connect\n"));
    const auto text = out.text();
    const auto cancel = text.find("[Host TCP Proxy] Cancel requested\n");
    const auto stale = text.find("[Host TCP Proxy] Stale supervisor exit (cancelled) gen=1. Skipped cleanup\n");
    const auto after = text.find("[Host TCP Proxy] Cancelled before Minecraft connect\n");
    // A line that is missing gives npos, the largest value, so the chain fails if either of the
    // first two is absent.
    EXPECT_TRUE(cancel < stale && stale < after) << text;
    // The stop itself sends this event. The cancelled session finds that it is stale and skips its
    // cleanup, which would otherwise report a second time.
    EXPECT_EQ(payloads_of(*app_, "host-proxy-stopped"), std::vector<std::string>{reason("stopped")});
    EXPECT_FALSE(host_proxy_control().running());
    ASSERT_TRUE(start_host_tcp_proxy(app_));
}

TEST_F(HostProxy, BytesWithinTheFirstBurstGoAsOneAndLaterOnesFollowInOrder) {
    const auto lan = Socket::listen_on();
    store_host_lan_port(lan.port());
    OutputTap out(1);
    ASSERT_TRUE(start_host_tcp_proxy(app_));
    // All four are delivered before the game side accepts anything. The proxy has to hold them and
    // connect once, with 4 + 4 + 6 + 5 = 19 bytes as the first burst.
    for (const auto* chunk : {"one,", "two,", "three,", "four,"}) send_to_game(chunk);
    const auto game = lan.accept_within();
    ASSERT_GE(game.fd(), 0);
    send_to_game("five");
    // 23 is the burst of 19 plus the 4 bytes of "five", which must come after it.
    EXPECT_EQ(game.read_exactly(23), "one,two,three,four,five");
    EXPECT_TRUE(out.has(fmt::format("[Host TCP Proxy] First guest burst: 4 chunks / 19 bytes. Connecting to "
                                    "127.0.0.1:{}…\n",
                                    lan.port())))
        << out.text();
    EXPECT_TRUE(out.has(fmt::format("[Host TCP Proxy] Connected to Minecraft LAN on port {}\n", lan.port())));

    game.send_all("from the world");
    // Waits for all 14 bytes, since a TCP stream may hand them over in more than one piece.
    ASSERT_TRUE(ruvo::test::wait_until([&] { return proxy_test::bytes_of(*app_, "minecraft-bytes-to-tunnel").size() == 14; }));
    EXPECT_EQ(proxy_test::bytes_of(*app_, "minecraft-bytes-to-tunnel"), "from the world");

    // The world closes: the session ends by itself and a new arming is accepted.
    ::shutdown(game.fd(), SHUT_RDWR);
    ASSERT_TRUE(stopped_with("minecraft_eof"));
    EXPECT_TRUE(out.comes_to("[Host TCP Proxy] Minecraft TCP closed (EOF)\n"));
    EXPECT_TRUE(out.has(fmt::format("[Host TCP Proxy] Stopped (minecraft_eof) gen=1\n")));
    // The stopped event does not prove that the session has already let go, so the flag is polled
    // before the next start.
    EXPECT_TRUE(ruvo::test::wait_until([] { return !host_proxy_control().running(); }));
    ASSERT_TRUE(start_host_tcp_proxy(app_));
}

TEST_F(HostProxy, NothingListeningOnTheLanPortGivesConnectFailedWithoutARetry) {
    std::uint16_t port = 0;
    {
        // Borrows a free port and closes the listener at the end of the block, which leaves a port
        // where a connection is refused.
        const auto gone = Socket::listen_on();
        port = gone.port();
    }
    store_host_lan_port(port);
    OutputTap errors(2);
    ASSERT_TRUE(start_host_tcp_proxy(app_));
    send_to_game("hello");
    ASSERT_TRUE(stopped_with("connect_failed"));
    EXPECT_TRUE(errors.has(fmt::format("[Host TCP Proxy] Failed to connect to Minecraft LAN (127.0.0.1:{}): ", port)));
    EXPECT_TRUE(ruvo::test::wait_until([] { return !host_proxy_control().running(); }));
    // The session has ended by now, so a second attempt that failed would have shown up as a
    // second event.
    EXPECT_EQ(payloads_of(*app_, "host-proxy-stopped").size(), 1u);
}

TEST_F(HostProxy, EventsThatCannotBeSentEndTheReaderAndAreReported) {
    const auto lan = Socket::listen_on();
    store_host_lan_port(lan.port());
    ASSERT_TRUE(start_host_tcp_proxy(app_));
    // The connection must be up before events are refused, so that the failure hits the reader in
    // the middle of a session and not the connecting step.
    send_to_game("x");
    const auto game = lan.accept_within();
    ASSERT_GE(game.fd(), 0);
    ASSERT_EQ(game.read_exactly(1), "x");
    OutputTap errors(2);
    app_->refuse_events("the window is gone");
    game.send_all("world bytes");
    // This is the later of the two messages: the reader first fails to pass the world's bytes,
    // then the end of the session fails to report itself. Once it is there, the earlier one can be
    // checked without waiting.
    ASSERT_TRUE(errors.comes_to("[Host TCP Proxy] Failed to emit host-proxy-stopped: the window is gone\n"));
    EXPECT_TRUE(errors.has("[Host TCP Proxy] Failed to emit minecraft-bytes-to-tunnel: the window is gone\n"));
    // The reader's end closed the world's connection.
    bool ended = false;
    (void)game.read_to_end(ended);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(ruvo::test::wait_until([] { return !host_proxy_control().running(); }));
}

TEST_F(HostProxy, ANewReportWhileArmedLeavesTheArmedTarget) {
    const auto lan = Socket::listen_on();
    store_host_lan_port(lan.port());
    ASSERT_TRUE(start_host_tcp_proxy(app_));
    const auto other = Socket::listen_on();
    // The target is fixed when the proxy is armed, so this port counts only for the next start.
    store_host_lan_port(other.port());
    send_to_game("x");
    const auto game = lan.accept_within();
    ASSERT_GE(game.fd(), 0);
    EXPECT_EQ(game.read_exactly(1), "x");
    // A waiting connection would make the listener readable. The proxy has already connected and
    // delivered its byte to the first one, so no wait is needed.
    EXPECT_FALSE(other.readable(0));
}

// A stop while the writer is stuck on a world that reads nothing, then a new arming: the old
// connection must end and get none of the new session's bytes.
TEST_F(HostProxy, AStoppedSessionsConnectionClosesAndHearsNothingOfTheNextOne) {
    const auto stuck = Socket::listen_on(0, 4096);
    store_host_lan_port(stuck.port());
    ASSERT_TRUE(start_host_tcp_proxy(app_));
    send_to_game("first");
    const auto old_game = stuck.accept_within();
    ASSERT_GE(old_game.fd(), 0);
    // Takes the first bytes off the connection, so whatever is read from it later can only be
    // flood or a leak from the next session.
    ASSERT_EQ(old_game.read_exactly(5), "first");
    // More than the socket buffers hold, so the writer blocks.
    const std::string flood(8 << 20, 'f');
    // Four chunks of 8 MiB make 32 MiB that this side does not read for now.
    for (int i = 0; i < 4; ++i) send_to_game(flood);
    // Must return although the writer is blocked in the middle of the flood.
    ASSERT_TRUE(stop_host_tcp_proxy(app_));

    const auto fresh = Socket::listen_on();
    store_host_lan_port(fresh.port());
    ASSERT_TRUE(start_host_tcp_proxy(app_));
    send_to_game("NEW");
    const auto new_game = fresh.accept_within();
    ASSERT_GE(new_game.fd(), 0);
    EXPECT_EQ(new_game.read_exactly(3), "NEW");

    bool ended = false;
    // Reads what had already reached the socket buffers, up to the end of the connection. The new
    // session has delivered its bytes by now, so a leak into the old one would be visible.
    const auto rest = old_game.read_to_end(ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(rest.find("NEW"), std::string::npos);
    EXPECT_EQ(rest.find_first_not_of('f'), std::string::npos);
    // Less than the full 32 MiB must arrive: the stop has to cut the flood off, not wait until it
    // has drained.
    EXPECT_LT(rest.size(), flood.size() * 4);
    // Only the explicit stop has reported so far; the second session is still running and is ended
    // by TearDown.
    EXPECT_EQ(payloads_of(*app_, "host-proxy-stopped"), std::vector<std::string>{reason("stopped")});
}

}  // namespace
}  // namespace ruvo::relay::host_proxy_tests

/*
 * Runs the direct listener on a loopback port and talks to it over real sockets, first with
 * hand-built bytes and then with stock game programs run as child processes. The fixture's `start`
 * gives the listener its acceptor, challenge, shared host and local server port; each test then
 * connects to `port_` as a player or a probe. A status request for the probe name is answered by
 * the listener itself, while a handshake for the shared host is piped to the local server. `start`
 * must come before any connection, and `TearDown` raises the stop signal and waits for the
 * listener's future.
 */
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/runtime_asio.hpp"
#include "hosting/network/direct_listener.hpp"
#include "hosting/network/reachability_probe.hpp"
#include "network_tcp_peer.hpp"
#include "relay/handshake_bytes.hpp"
#include "support/peers/game_peers.hpp"
#include "support/peers/piped_child.hpp"
#include "support/runtime_task.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::network {
namespace {

using testing::Bytes;
using testing::connect_loopback;
using testing::read_to_end;
using testing::send_all;
using testing::TcpPeer;

// Thirty-two hexadecimal digits, the form the gateway probe takes as a challenge; the listener's
// probe host name is derived from it.
const std::string listener_challenge = "0123456789abcdef0123456789abcdef";
const std::string shared_host = "friends.play.ruvohost.example";

// In `next_state`, 1 asks for the server status and 2 starts a login, so the same host can be
// tried both ways.
Bytes handshake_for(std::string_view host, std::uint32_t next_state) {
    return relay::test::framed(relay::test::handshake_body({.host = std::string(host), .next_state = next_state}));
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A whole framed packet: length 1, then packet id 0 with no body. It has to follow a handshake,
// which is why the cases join the two.
const Bytes status_request{0x01, 0x00};

class DirectListener : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port. It must be read before the acceptor is moved into
    // the listener, and the socket already listens by then, so a test can connect as soon as
    // `start` returns.
    void start(std::uint16_t server_port) {
        namespace asio = boost::asio;
        asio::ip::tcp::acceptor acceptor(core::runtime_executor(), {asio::ip::address_v4::loopback(), 0});
        port_ = acceptor.local_endpoint().port();
        auto [sender, receiver] = core::make_stop_signal();
        stop_ = std::move(sender);
        // The listener takes two separate stop signals. The tests here raise only the first; the
        // second sender is stored so that it lives as long as the fixture.
        auto [own_sender, own_receiver] = core::make_stop_signal();
        own_stop_ = std::move(own_sender);
        ended_ = test::start_on_runtime(
            run_direct_listener(std::move(acceptor), {listener_challenge, shared_host, server_port}, receiver, own_receiver));
    }
    void TearDown() override {
        stop_.send(true);
        // The future is not valid when a test ended before calling `start`. The deadline turns a
        // listener that ignores its stop signal into a failed expectation here. A test may have
        // raised the signal already, so raising it twice has to be harmless.
        if (ended_.valid()) {
            EXPECT_EQ(ended_.wait_for(test::generous_deadline), std::future_status::ready);
        }
    }

    // What the listener answers to `bytes`, up to its close.
    Bytes answer_to(const Bytes& bytes) const {
        // The write side stays open, so the read ends because the listener closed and not because
        // the client had finished.
        const int fd = connect_loopback(port_);
        send_all(fd, bytes);
        auto answer = read_to_end(fd);
        ::close(fd);
        return answer;
    }

    std::uint16_t port_ = 0;
    core::StopSender stop_;
    core::StopSender own_stop_;
    std::future<void> ended_;
};

TEST_F(DirectListener, AnswersOnlyAStatusRequestForThisRunsProbeName) {
    start(test::free_loopback_port());
    // The answer is compared byte for byte, so the order of the keys and the absence of spaces
    // matter as much as the values.
    const std::string json = R"({"description":{"text":")" + listener_challenge +
                             R"("},"players":{"max":0,"online":0},"version":{"name":"RUVO","protocol":-1}})";
    // Built from the inside out: packet id 0, the JSON length as a varint, the JSON text, and last
    // the outer frame with the length of all that.
    Bytes expected{0x00};
    relay::test::put_varint(expected, static_cast<std::uint32_t>(json.size()));
    expected.insert(expected.end(), json.begin(), json.end());
    expected = relay::test::framed(expected);

    struct Case {
        const char* name;
        Bytes sent;
        Bytes answer;
    };
    // Same shape as the real probe name but with another challenge, so a listener that checked
    // only the pattern of the name would fail this case.
    const std::string other_probe = "probe-ffffffffffffffffffffffffffffffff.play.ruvohost.example";
    // An empty answer means the listener closed without sending a byte. The last row sets the
    // continuation bit in five bytes running, so no length can be read from it within the five
    // bytes a 32-bit varint may take.
    const std::vector<Case> cases = {
        {"status for the probe name", joined(handshake_for(probe_host_name(listener_challenge), 1), status_request), expected},
        {"status for another challenge", joined(handshake_for(other_probe, 1), status_request), {}},
        {"a login start after the probe name",
         joined(handshake_for(probe_host_name(listener_challenge), 2), relay::test::framed({0x00, 0x05, 'S', 't', 'e', 'v', 'e'})), {}},
        {"status for another play name", joined(handshake_for("others.play.ruvohost.example", 1), status_request), {}},
        {"status for the local address", joined(handshake_for("127.0.0.1", 1), status_request), {}},
        {"no handshake at all", {0xff, 0xff, 0xff, 0xff, 0xff, 0x0f}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(answer_to(c.sent), c.answer) << c.name;
    // The packet builder is held to the same bytes as the socket answer, so the two can't drift
    // apart.
    EXPECT_EQ(probe_status_packet(listener_challenge), expected);
}

TEST_F(DirectListener, TheProbesGatewayCheckKnowsItsOwnListener) {
    // No server needs to stand behind this port, because the listener answers the probe itself.
    start(test::free_loopback_port());
    const boost::asio::ip::tcp::endpoint at(boost::asio::ip::address_v4::loopback(), port_);
    EXPECT_TRUE(test::run_on_runtime(gateway_identity_check(at, listener_challenge, port_)));
    // Asking with a different challenge names a host this listener doesn't serve; it closes
    // without a word, and the probe reports that as no answer.
    EXPECT_EQ(test::run_on_runtime(gateway_identity_check(at, std::string(32, 'a'), port_)).error(), "The public gateway did not answer.");
}

TEST_F(DirectListener, PipesAPlayerByteForByteToTheLocalServer) {
    std::promise<Bytes> received;
    // The server reads to the end of the stream before it replies. The test therefore finishes
    // only if the pipe passes on the player's half-close and still carries data the other way
    // afterwards.
    TcpPeer server([&](int fd, std::size_t) {
        received.set_value(read_to_end(fd));
        send_all(fd, {'w', 'o', 'r', 'l', 'd'});
        ::shutdown(fd, SHUT_WR);
    });
    start(server.port());
    const Bytes handshake = handshake_for(shared_host, 2);
    const Bytes login = relay::test::framed({0x00, 0x05, 'S', 't', 'e', 'v', 'e'});
    const int player = connect_loopback(port_);
    send_all(player, joined(handshake, login));
    ::shutdown(player, SHUT_WR);
    EXPECT_EQ(read_to_end(player), (Bytes{'w', 'o', 'r', 'l', 'd'}));
    ::close(player);
    // The listener has to read the handshake to learn the host, so those bytes must be sent on
    // ahead of the login for the two sides to match.
    EXPECT_EQ(received.get_future().get(), joined(handshake, login));
}

TEST_F(DirectListener, ClosesAPlayerWhenTheLocalServerIsNotThere) {
    // Nothing listens on this port, so the connection to the local server fails and the player
    // sees an end of stream with no bytes.
    start(test::free_loopback_port());
    EXPECT_EQ(answer_to(handshake_for(shared_host, 2)), Bytes{});
}

TEST_F(DirectListener, ServesThirtyTwoConnectionsAtOnceAndClosesTheNextAtOnce) {
    // Each server connection stays open until its player stops sending, which keeps the permit
    // taken for as long as the test needs.
    TcpPeer server([](int fd, std::size_t) {
        (void)read_to_end(fd);
        ::shutdown(fd, SHUT_WR);
    });
    start(server.port());
    std::vector<int> players;
    for (std::size_t i = 0; i < direct_listener_permits; ++i) {
        players.push_back(connect_loopback(port_));
        send_all(players.back(), handshake_for(shared_host, 2));
    }
    // Connecting proves only that the kernel took the socket. Waiting for the server's count makes
    // sure every permit is in use before one more player tries.
    ASSERT_TRUE(test::wait_until([&] { return server.accepted() == direct_listener_permits; }));

    // A full handshake that gets an end of stream was never piped: a piped one would stay open.
    EXPECT_EQ(answer_to(handshake_for(shared_host, 2)), Bytes{});
    // The refused player must not have reached the server, so the count stays where it was.
    EXPECT_EQ(server.accepted(), direct_listener_permits);

    // One player leaves; once its permit is back, the next is served.
    ::shutdown(players[0], SHUT_WR);
    (void)read_to_end(players[0]);
    ::close(players[0]);
    int next = -1;
    // A permit comes back some time after the player leaves, so each try opens a new connection. A
    // refused one becomes readable at its end of stream and is closed; one that stays quiet for
    // 100 ms is taken as piped and kept in `next`.
    ASSERT_TRUE(test::wait_until([&] {
        next = connect_loopback(port_);
        send_all(next, handshake_for(shared_host, 2));
        pollfd watch{next, POLLIN, 0};
        if (::poll(&watch, 1, 100) == 1) {
            ::close(next);  // still refused
            return false;
        }
        return true;
    }));
    // Exactly one more, although several tries may have been made: the refused ones never got as
    // far as the server.
    EXPECT_TRUE(test::wait_until([&] { return server.accepted() == direct_listener_permits + 1; }));

    // The stop ends the listener and every pipe.
    stop_.send(true);
    EXPECT_EQ(read_to_end(next), Bytes{});
    // Starts at 1 because the first player has already left. The server never sends anything, so
    // an ended pipe reads as empty.
    for (std::size_t i = 1; i < players.size(); ++i) EXPECT_EQ(read_to_end(players[i]), Bytes{}) << i;
    for (const int fd : players) ::close(fd);
    ::close(next);
}

// minecraft-protocol's own client and server at both ends.
class DirectListenerGame : public DirectListener {
protected:
    void SetUp() override {
        RUVO_NEED_GAME_PEERS();
    }
    // `env` sets the variable for the child alone and then runs `node`, leaving the test's own
    // environment as it was.
    static std::unique_ptr<test::PipedChild> node(const char* script, std::vector<std::string> arguments) {
        std::vector<std::string> argv{"/usr/bin/env", "RUVO_TEST_PEERS_DIR=" RUVO_NETWORK_PEERS_DIR, "node", script};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<test::PipedChild>(argv);
    }
    // Returns the rest of the first line that begins with `word` and a space, so "listening 40000"
    // gives "40000". The result is empty when no such line has been seen yet, which callers use as
    // a sign to keep reading.
    static std::string after(const test::PipedChild& child, std::string_view word) {
        for (const auto& line : child.seen()) {
            if (line.starts_with(std::string(word) + " ")) return line.substr(word.size() + 1);
        }
        return {};
    }
};

TEST_F(DirectListenerGame, AStockPingForTheProbeNameGetsTheChallenge) {
    start(test::free_loopback_port());
    const auto client = node(RUVO_NETWORK_PING, {std::to_string(port_), probe_host_name(listener_challenge)});
    ASSERT_TRUE(client->read_until("status ", test::generous_deadline)) << fmt::format("{}", fmt::join(client->seen(), "\n"));
    // With exceptions turned off, bad text gives a discarded value instead of a throw; the next
    // check then fails and prints what the client wrote.
    const auto status = nlohmann::json::parse(after(*client, "status"), nullptr, false);
    ASSERT_TRUE(status.is_object()) << fmt::format("{}", fmt::join(client->seen(), "\n"));
    EXPECT_EQ(status["description"]["text"], listener_challenge);
    EXPECT_EQ(status["version"]["name"], "RUVO");
}

TEST_F(DirectListenerGame, AStockClientPlaysThroughTheListener) {
    const auto server = node(RUVO_NETWORK_GAME_SERVER, {});
    ASSERT_TRUE(server->read_until("listening ", test::generous_deadline));
    // The server picks its own port and prints it, so its line must be read before the listener
    // can be started.
    start(static_cast<std::uint16_t>(std::stoi(after(*server, "listening"))));
    const auto client = node(RUVO_NETWORK_GAME_CLIENT, {"play", "1.20.4", std::to_string(port_), shared_host});
    ASSERT_TRUE(client->read_until("bulk-received ", test::generous_deadline)) << fmt::format("{}", fmt::join(client->seen(), "\n"));
    EXPECT_EQ(after(*client, "chat"), "hello from server");
    EXPECT_EQ(client->wait(test::generous_deadline), 0);
    // The client may exit before the server's line has been read, so keep reading until it shows
    // up or a read fails.
    while (after(*server, "bulk-received").empty() && server->read_line(test::generous_deadline)) {
    }
    // Each side reports on the bulk data, and equal reports mean the pipe neither lost nor added
    // any on the way to the server.
    EXPECT_EQ(after(*server, "bulk-received"), after(*client, "bulk-sent"));
}

}  // namespace
}  // namespace ruvo::hosting::network

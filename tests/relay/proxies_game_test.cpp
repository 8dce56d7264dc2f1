// One process plays both machines: the guest proxy takes a stock minecraft-protocol client, the
// host proxy carries it into a minecraft-protocol server standing in for the LAN world, and a
// stand-in of both front ends carries the byte events between the two application handles over
// two of FakeRelay's data connections paired to each other.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <future>

#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "core/await_on.hpp"
#include "core/runtime_asio.hpp"
#include "relay/guest_proxy_port.hpp"
#include "relay/guest_proxy_tcp.hpp"
#include "relay/host_proxy.hpp"
#include "relay/proxy_fixture.hpp"
#include "relay/relay_fixture.hpp"
#include "support/peers/game_peers.hpp"
#include "support/peers/piped_child.hpp"

namespace ruvo::relay::proxies_game_tests {
namespace {

using proxy_test::payloads_of;
using proxy_test::reason;
using ruvo::test::PipedChild;

constexpr auto node_wait = std::chrono::milliseconds(ruvo::test::generous_deadline);

// Returned by pointer so that the fixture can create its server late, in SetUp, and a test can
// hold a client for just one block.
std::unique_ptr<PipedChild> node_script(const char* script, std::vector<std::string> arguments) {
    std::vector<std::string> argv{"/usr/bin/env", "RUVO_TEST_PEERS_DIR=" RUVO_RELAY_PEERS_DIR, "node", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<PipedChild>(argv);
}

// Searches only the lines already read from the child and does not read more, so a caller first
// waits for the line it needs. The space in the prefix keeps a word from matching a longer one:
// "chat" finds "chat hello from Steve" and returns "hello from Steve".
std::vector<std::string> journalled(const PipedChild& child, std::string_view word) {
    std::vector<std::string> found;
    const std::string prefix = std::string(word) + " ";
    for (const auto& line : child.seen()) {
        if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

std::string first_journalled(const PipedChild& child, std::string_view word) {
    const auto all = journalled(child, word);
    return all.empty() ? std::string() : all.front();
}

std::string hex_of(std::string_view bytes) {
    std::string hex;
    // Unsigned, because a byte from 0x80 up could be negative as a plain char and would not print
    // as two digits.
    for (const unsigned char byte : bytes) hex += fmt::format("{:02x}", byte);
    return hex;
}

// One player's front end as far as the carrier goes: its outbound byte events written to a TCP
// stream, which a relay stream puts on a data connection, and what comes back delivered as its
// inbound event, in order.
class FrontEndCarrier {
public:
    // The reader thread accepts the one connection, then turns each received piece into an inbound
    // event. The listener does the reverse on whichever thread sends the outbound event. Piece
    // borders may change on the way, but the order of the bytes stays.
    FrontEndCarrier(std::shared_ptr<ruvo::test::RecordingAppHandle> app, std::string outbound, std::string inbound)
        : app_(std::move(app)), linked_(linking_.get_future().share()) {
        reader_ = std::thread([this, inbound = std::move(inbound)] {
            link_ = listener_.accept_within();
            // Publishes link_ to the other threads: it is assigned once, before this call, and the
            // listener and the destructor touch it only after waiting on the future.
            linking_.set_value();
            char buffer[65536];
            while (link_.fd() >= 0) {
                const auto n = ::recv(link_.fd(), buffer, sizeof buffer, 0);
                // Covers both the peer's close and an error; either one ends the thread.
                if (n <= 0) break;
                app_->deliver(inbound, write_tunnel_bytes_payload({buffer, static_cast<std::size_t>(n)}));
            }
        });
        id_ = app_->listen(std::move(outbound), [this](const std::string& payload) {
            // Bytes sent before the relay stream has connected wait here instead of being lost.
            // After that the wait returns at once.
            linked_.wait();
            link_.send_all(read_tunnel_bytes_payload(payload).value());
        });
    }
    ~FrontEndCarrier() {
        // The order matters. Unlistening first stops further sends, waiting makes sure link_ is
        // set, and the shutdown wakes the reader from recv so that the join can finish.
        app_->unlisten(id_);
        linked_.wait();
        ::shutdown(link_.fd(), SHUT_RDWR);
        reader_.join();
    }
    std::uint16_t port() const { return listener_.port(); }

private:
    std::shared_ptr<ruvo::test::RecordingAppHandle> app_;
    proxy_test::Socket listener_ = proxy_test::Socket::listen_on();
    proxy_test::Socket link_;
    // Stands before linked_, whose initializer takes the future from it; members are built in the
    // order they are declared.
    std::promise<void> linking_;
    // Shared, because every outbound event and the destructor wait on the same result.
    std::shared_future<void> linked_;
    std::thread reader_;
    std::uint64_t id_ = 0;
};

// Keeps one server, one guest proxy and one pair of carriers alive for the whole test, while the
// host proxy is armed again for each client. Bytes from a client pass the guest proxy, the guest's
// carrier, the relay, the host's carrier and the host proxy before they reach the server; replies
// take the same way back.
class ProxiesGame : public ::testing::Test {
protected:
    void SetUp() override {
        RUVO_NEED_GAME_PEERS();
        server_ = node_script(RUVO_RELAY_TUNNEL_SERVER, {});
        ASSERT_TRUE(server_->read_until("listening ", node_wait));
        // The server prints the port it listens on, and the host proxy refuses to start until one
        // is stored.
        store_host_lan_port(static_cast<std::uint16_t>(std::stoi(first_journalled(*server_, "listening"))));

        // The two front ends and their carrier: every byte event in order to the other side.
        const auto id = ruvo::test::FakeRelay::fresh_id();
        // Comes before the streams start, so that the two connections opened under this id are
        // joined to each other.
        relay_.pair_data(id);
        for (const auto* carrier : {&host_carrier_, &guest_carrier_}) {
            const auto strand = boost::asio::make_strand(core::runtime_executor());
            // Both streams use the same id but different local ports, one for each carrier. Each
            // gets its own strand, so its work runs in sequence on the shared runtime. The futures
            // are kept so that TearDown can check how each stream ended.
            streams_.push_back(ruvo::test::start_on_runtime(
                core::await_on(strand, relay_stream_task(test_fixture::config_for(relay_, carrier->port()), id, stopped_))));
        }

        // A number above 65000 is drawn again, which leaves at least 535 port numbers above the
        // chosen one. The variable has to be set before the guest proxy starts.
        auto port = ruvo::test::free_loopback_port();
        while (port > 65000) port = ruvo::test::free_loopback_port();
        ::setenv("RUVO_GUEST_PORT", std::to_string(port).c_str(), 1);
        ASSERT_TRUE(start_guest_tcp_proxy(guest_));
        // Clients are sent to the port the proxy reports as bound, not to the one that was asked
        // for.
        guest_port_ = guest_proxy_bound_port.load();
        ASSERT_TRUE(start_host_tcp_proxy(host_));
    }
    void TearDown() override {
        (void)stop_guest_tcp_proxy(guest_);
        (void)stop_host_tcp_proxy(host_);
        ::unsetenv("RUVO_GUEST_PORT");
        // Has to come before the loop, where get blocks until a stream has ended. GoogleTest also
        // calls TearDown after a fatal failure in SetUp; streams_ may then be empty and the loop
        // does nothing.
        stop_.send(true);
        for (auto& stream : streams_) EXPECT_EQ(test_fixture::relay_outcome(stream.get()), "ok");
    }
    std::unique_ptr<PipedChild> game_client(const char* mode) {
        return node_script(RUVO_RELAY_GAME_CLIENT, {mode, "1.20.4", std::to_string(guest_port_), "127.0.0.1"});
    }
    // Looks at the lines already read first, then reads one at a time until the word has appeared
    // often enough. It gives up when a read brings no line, so a silent or ended server yields
    // false.
    bool server_journals(std::string_view word, std::size_t count = 1) {
        while (journalled(*server_, word).size() < count) {
            if (!server_->read_line(node_wait)) return false;
        }
        return true;
    }
    // The front end's part when its guest left: a fresh host arming for the next join.
    bool client_left_and_host_rearmed(std::size_t clients) {
        // The count is the total since the test began, because recorded events stay in the list: 1
        // after the ping, 2 after the join.
        if (!ruvo::test::wait_until([&] { return payloads_of(*guest_, "guest-proxy-client-closed").size() == clients; })) {
            return false;
        }
        // A start is refused while a session runs, so the stop goes first. It also succeeds if the
        // old session has already ended by itself.
        return stop_host_tcp_proxy(host_) && start_host_tcp_proxy(host_);
    }

    std::unique_ptr<PipedChild> server_;
    std::shared_ptr<ruvo::test::RecordingAppHandle> host_ = std::make_shared<ruvo::test::RecordingAppHandle>();
    std::shared_ptr<ruvo::test::RecordingAppHandle> guest_ = std::make_shared<ruvo::test::RecordingAppHandle>();
    std::uint16_t guest_port_ = 0;
    ruvo::test::FakeRelay relay_{test_fixture::relay_options()};
    // The carriers subscribe as soon as they are built, so the handles above must exist before
    // them. Each takes its own side's outbound event and feeds its own inbound one; the crossing
    // happens in the relay.
    FrontEndCarrier host_carrier_{host_, "minecraft-bytes-to-tunnel", "tunnel-bytes-to-minecraft"};
    FrontEndCarrier guest_carrier_{guest_, "guest-bytes-to-tunnel", "tunnel-bytes-to-guest"};
    core::StopSender stop_;
    // The initializer also fills stop_, which therefore has to be declared first; in the other
    // order its own construction would come after the assignment. The receiver is moved explicitly
    // because a structured binding is not moved on return by itself.
    core::StopReceiver stopped_ = [this] {
        auto [sender, receiver] = core::make_stop_signal();
        stop_ = std::move(sender);
        return std::move(receiver);
    }();
    std::vector<std::future<Result<void>>> streams_;
};

TEST_F(ProxiesGame, APingThenAJoinPlayThroughBothProxiesWithOneGuestStart) {
    {
        const auto ping = game_client("ping");
        ASSERT_TRUE(ping->read_until("status ", node_wait)) << fmt::format("{}", fmt::join(ping->seen(), "\n"));
        ASSERT_TRUE(server_journals("status"));
        // Both ends print the status they saw, so equal text shows that the reply crossed both
        // proxies unchanged.
        EXPECT_EQ(first_journalled(*ping, "status"), first_journalled(*server_, "status"));
        ASSERT_TRUE(server_journals("handshake"));
        const auto handshake = first_journalled(*server_, "handshake");
        // An empty string would match any prefix and make the next comparison pass without proof.
        ASSERT_FALSE(handshake.empty());
        // The server prints the handshake as hex, so the guest's outbound bytes are turned into
        // hex too. Only the start is compared, since later packets follow in the same stream.
        EXPECT_EQ(hex_of(proxy_test::bytes_of(*guest_, "guest-bytes-to-tunnel")).substr(0, handshake.size()),
                  handshake);
        EXPECT_EQ(ping->wait(node_wait), 0);
    }
    ASSERT_TRUE(client_left_and_host_rearmed(1));
    EXPECT_EQ(payloads_of(*guest_, "guest-proxy-client-closed"), std::vector<std::string>{reason("client_eof")});

    const auto play = game_client("play");
    // Reading up to this line also collects the ones before it, which the comparisons below look
    // up without reading again.
    ASSERT_TRUE(play->read_until("bulk-received ", node_wait)) << fmt::format("{}", fmt::join(play->seen(), "\n"));
    ASSERT_TRUE(server_journals("bulk-sent"));
    // Comparing the whole list demands exactly one login, so the ping must not have caused one.
    EXPECT_EQ(journalled(*server_, "login"), std::vector<std::string>{"Steve " + first_journalled(*play, "uuid")});
    EXPECT_EQ(first_journalled(*server_, "chat"), "hello from Steve");
    EXPECT_EQ(first_journalled(*play, "chat"), "hello from server");
    // Each direction is checked crosswise: what one end reports as sent must equal what the other
    // reports as received.
    EXPECT_EQ(first_journalled(*play, "bulk-sent"), first_journalled(*server_, "bulk-received"));
    EXPECT_EQ(first_journalled(*server_, "bulk-sent"), first_journalled(*play, "bulk-received"));
    EXPECT_EQ(play->wait(node_wait), 0);
    ASSERT_TRUE(client_left_and_host_rearmed(2));
    // The guest proxy has to survive both clients leaving; only the host side was stopped and
    // armed again.
    EXPECT_TRUE(payloads_of(*guest_, "guest-proxy-stopped").empty());
    EXPECT_EQ(relay_.data_connections(), 2u) << "one carrier for both joins";
}

}  // namespace
}  // namespace ruvo::relay::proxies_game_tests

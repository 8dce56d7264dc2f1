// A stock minecraft-protocol client (npm) joins a minecraft-protocol server through the tunnel:
// FakeRelay's player port, the agent's control connection, one relay stream per player.

#include <gtest/gtest.h>

#include "relay/relay_fixture.hpp"
#include "support/peers/game_peers.hpp"
#include "support/peers/piped_child.hpp"

namespace ruvo::relay {
namespace {

using namespace test_fixture;
using ruvo::test::FakeRelay;
using ruvo::test::PipedChild;
using namespace std::chrono_literals;

// Each wait for a child process line uses this one limit, so a slow Node start does not fail a
// test early.
constexpr auto node_wait = std::chrono::milliseconds(ruvo::test::generous_deadline);

// Runs the script through env, which sets RUVO_TEST_PEERS_DIR for the child alone and finds node
// on the PATH. The caller's arguments follow the script name.
std::unique_ptr<PipedChild> node_script(const char* script, std::vector<std::string> arguments) {
    std::vector<std::string> argv{"/usr/bin/env", "RUVO_TEST_PEERS_DIR=" RUVO_RELAY_PEERS_DIR, "node", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<PipedChild>(argv);
}

// The arguments go by position: mode, game version, port, host name. The port is the relay's
// player port, so the client never learns the server's own.
std::unique_ptr<PipedChild> game_client(const char* mode, std::uint16_t port) {
    return node_script(RUVO_RELAY_GAME_CLIENT, {mode, "1.20.4", std::to_string(port), play_host});
}

// The words after `word ` on the first line that starts with it, among the lines seen so far.
std::string journalled(const PipedChild& child, std::string_view word) {
    // The added space makes the match a whole word: "status" finds "status x" but not "statuses
    // x".
    const std::string prefix = std::string(word) + " ";
    for (const auto& line : child.seen()) {
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return {};
}

// Like journalled, but keeps each match in order, so a test can count lines or show that there was
// just one.
std::vector<std::string> all_journalled(const PipedChild& child, std::string_view word) {
    std::vector<std::string> found;
    const std::string prefix = std::string(word) + " ";
    for (const auto& line : child.seen()) {
        if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

// Iterates as unsigned char so that a byte such as 0xff prints as "ff" and not as a negative
// number.
std::string hex_of(std::string_view bytes) {
    std::string hex;
    for (const unsigned char byte : bytes) hex += fmt::format("{:02x}", byte);
    return hex;
}

// Starts the server first, then an agent pointed at it, and lets a test begin only once the relay
// has seen the agent register.
class TunnelGame : public ::testing::Test {
protected:
    void SetUp() override {
        RUVO_NEED_GAME_PEERS();
        server_ = node_script(RUVO_RELAY_TUNNEL_SERVER, {});
        ASSERT_TRUE(server_->read_until("listening ", node_wait));
        // The port is read from the server's own "listening" line. It must come after the read
        // above, since journalled looks only at lines already read and std::stoi throws on an
        // empty string.
        const auto port = static_cast<std::uint16_t>(std::stoi(journalled(*server_, "listening")));
        agent_.emplace(config_for(relay_, port));
        ASSERT_TRUE(relay_.wait_registered());
    }

    // Reads the server's journal until `word` has come `count` times.
    bool server_journals(std::string_view word, std::size_t count = 1) {
        // Counts again after each line read, so lines seen by an earlier call count too. A read
        // that fails or times out ends the wait with false.
        while (all_journalled(*server_, word).size() < count) {
            if (!server_->read_line(node_wait)) return false;
        }
        return true;
    }

    // Members are destroyed in reverse order: the agent goes first, while the server and the relay
    // it talks to still exist.
    asio::io_context io_;
    FakeRelay relay_{relay_options()};
    std::unique_ptr<PipedChild> server_;
    std::optional<RunningAgent> agent_;
};

TEST_F(TunnelGame, APingGetsTheStatusTheServerServedAndTheServerGetsTheClientsHandshake) {
    const auto client_process = game_client("ping", relay_.player_port());
    auto& client = *client_process;
    ASSERT_TRUE(client.read_until("status ", node_wait)) << fmt::format("{}", fmt::join(client.seen(), "\n"));
    ASSERT_TRUE(server_journals("status"));
    // The status text must come through the tunnel unchanged, so both journals are compared whole.
    EXPECT_EQ(journalled(client, "status"), journalled(*server_, "status"));
    ASSERT_TRUE(server_journals("handshake"));
    const std::string handshake = journalled(*server_, "handshake");
    // The server journals the handshake in hex. The player's bytes go on after it, so only as many
    // hex digits as the handshake has are compared.
    EXPECT_EQ(hex_of(relay_.player_sent(0)).substr(0, handshake.size()), handshake);
}

TEST_F(TunnelGame, SteveLogsInChatsAndExchangesTwoMegabytesOnAPluginChannel) {
    const auto client_process = game_client("play", relay_.player_port());
    auto& client = *client_process;
    ASSERT_TRUE(client.read_until("bulk-received ", node_wait)) << fmt::format("{}", fmt::join(client.seen(), "\n"));
    // The checks below see only server lines already read, so the journal is read up to this word
    // first.
    ASSERT_TRUE(server_journals("bulk-sent"));
    // Comparing the whole list also fails on a second login, and the uuid ties the server's player
    // to this client.
    EXPECT_EQ(all_journalled(*server_, "login"), std::vector<std::string>{"Steve " + journalled(client, "uuid")});
    EXPECT_EQ(journalled(*server_, "chat"), "hello from Steve");
    EXPECT_EQ(journalled(client, "chat"), "hello from server");
    // Each side's record of what it sent is matched with the other side's record of what it
    // received, once per direction.
    EXPECT_EQ(journalled(client, "bulk-sent"), journalled(*server_, "bulk-received"));
    EXPECT_EQ(journalled(*server_, "bulk-sent"), journalled(client, "bulk-received"));
    EXPECT_EQ(client.wait(node_wait), 0);
    // The server's bulk came in reads of the full buffer, each one frame of its own.
    const auto sizes = relay_.player_frame_sizes(0);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(*std::ranges::max_element(sizes), relay_read_size);
}

TEST_F(TunnelGame, EightPlayersPlayAtOnceAndANinthGetsNothing) {
    std::vector<std::unique_ptr<PipedChild>> players;
    // All eight are started before any is waited for, so their logins overlap on one control
    // connection.
    for (int i = 0; i < 8; ++i) players.push_back(game_client("stay", relay_.player_port()));
    for (auto& player : players) {
        ASSERT_TRUE(player->read_until("joined", node_wait)) << fmt::format("{}", fmt::join(player->seen(), "\n"));
    }
    ASSERT_TRUE(server_journals("login", 8));

    tcp::socket ninth(io_);
    ninth.connect(tcp::endpoint(asio::ip::address_v4::loopback(), relay_.player_port()));
    // Waits until the relay counts the ninth player; a ping sent before that could be answered
    // ahead of its "connect".
    ASSERT_TRUE(ruvo::test::wait_until([&] { return relay_.players() == 9; }));
    // The loop reads the control connection in order: a pong to a later ping means the ninth
    // "connect" was handled, and dropped.
    const std::size_t pongs = relay_.control_pongs();
    relay_.send_control_ping();
    ASSERT_TRUE(ruvo::test::wait_until([&] { return relay_.control_pongs() > pongs; }));
    // Nine players but eight data connections: the agent opened no stream for the ninth, and the
    // line below checks that it is still running.
    EXPECT_EQ(relay_.data_connections(), 8u);
    EXPECT_TRUE(agent_->ended_within(0ms) == false);
}

}  // namespace
}  // namespace ruvo::relay

// The handshake read from a real loopback connection: by hand-written bytes, and by a client of
// minecraft-protocol (npm).

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "relay/handshake_bytes.hpp"
#include "relay/minecraft_handshake.hpp"
#include "support/peers/game_peers.hpp"
#include "support/peers/piped_child.hpp"
#include "support/wait_until.hpp"

namespace ruvo::relay {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using test::Bytes;

// A server socket of the test and the client connected to it.
struct LoopbackPair {
    // Declared first because the acceptor and both sockets are built on it and must be destroyed
    // before it.
    asio::io_context io;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide.
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    tcp::socket client{io};
    tcp::socket server{io};

    LoopbackPair() {
        // One thread can do both steps: the listening socket's backlog completes the connection
        // before accept is called.
        client.connect(acceptor.local_endpoint());
        acceptor.accept(server);
    }

    // Runs the coroutine to its end on the calling thread. co_spawn only queues it; run returns
    // once no work is left, so the future is ready by then and get does not wait. An exception
    // from the coroutine would be rethrown by get.
    Result<MinecraftHandshake> read_handshake() {
        auto result = asio::co_spawn(io, read_minecraft_handshake(server), asio::use_future);
        io.run();
        // A context that has run out of work counts as stopped, and a later run would return at
        // once without this.
        io.restart();
        return result.get();
    }
};

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReadMinecraftHandshake, ReturnsTheCanonicalNameAndTheRawPacket) {
    LoopbackPair pair;
    const std::string tagged = std::string(test::play_name) + std::string("\0FML3\0", 6);
    // The tag behind the NUL must vanish from the host but stay in the raw bytes, which are
    // compared with the whole packet, length prefix included.
    const Bytes packet = test::framed(test::handshake_body({.host = tagged}));
    asio::write(pair.client, asio::buffer(packet));
    const auto handshake = pair.read_handshake();
    ASSERT_TRUE(handshake.has_value()) << handshake.error();
    EXPECT_EQ(handshake->host, test::play_name);
    EXPECT_EQ(handshake->raw, packet);
}

TEST(ReadMinecraftHandshake, LeavesTheNextPacketUnread) {
    LoopbackPair pair;
    const Bytes handshake = test::framed(test::handshake_body());
    // Seven body bytes, framed to eight: packet id 0, the name's length 5, then the name.
    const Bytes login_start = test::framed({0x00, 0x05, 'S', 't', 'e', 'v', 'e'});
    asio::write(pair.client, asio::buffer(joined(handshake, login_start)));  // one segment
    const auto read = pair.read_handshake();
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->raw, handshake);
    // The read below blocks until all eight bytes have come, straight from the socket, so bytes
    // the handshake reader had taken too many would be missing here.
    Bytes rest(login_start.size());
    asio::read(pair.server, asio::buffer(rest));
    EXPECT_EQ(rest, login_start);
}

TEST(ReadMinecraftHandshake, RefusesABadPrefixWithoutReadingOn) {
    struct Case {
        const char* name;
        Bytes prefix;
        const char* error;
    };
    // 81 10 is 1 + 16 * 128 = 2049, one more than the largest body accepted. Each prefix has to be
    // refused on its own, before any byte of a body is asked for.
    const std::vector<Case> cases{
        {"five bytes with the top bit", {0x80, 0x80, 0x80, 0x80, 0x80}, "VarInt overflow"},
        {"length 0", {0x00}, "Invalid packet length"},
        {"length 2049", {0x81, 0x10}, "Invalid packet length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPair pair;
        const Bytes after{'n', 'e', 'x', 't'};
        asio::write(pair.client, asio::buffer(joined(c.prefix, after)));
        const auto read = pair.read_handshake();
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
        // The four bytes behind the prefix must still be in the socket, which shows that the
        // refusal stopped exactly at the prefix's last byte.
        Bytes rest(after.size());
        asio::read(pair.server, asio::buffer(rest));
        EXPECT_EQ(rest, after);
    }
}

TEST(ReadMinecraftHandshake, FailsWhenTheConnectionEndsInsideThePacket) {
    const Bytes packet = test::framed(test::handshake_body());
    // The default body is 37 bytes, so its prefix is a single byte. The three cuts are nothing at
    // all, the prefix alone, and the packet without its last byte; each must give the same error.
    for (const std::size_t sent : {std::size_t{0}, std::size_t{1}, packet.size() - 1}) {
        SCOPED_TRACE(sent);
        LoopbackPair pair;
        asio::write(pair.client, asio::buffer(packet.data(), sent));
        // Ends only the sending direction, so the reader gets an end of stream after the bytes
        // sent; with the client left open it would wait for more.
        pair.client.shutdown(tcp::socket::shutdown_send);
        const auto read = pair.read_handshake();
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), "End of file");
    }
}

TEST(ReadMinecraftHandshake, PassesTheBodysOwnErrors) {
    LoopbackPair pair;
    asio::write(pair.client, asio::buffer(test::framed(test::handshake_body({.next_state = 3}))));
    EXPECT_EQ(pair.read_handshake().error(), "Invalid next state");
}

// The game peers' script, run with the peers' packages.
::ruvo::test::PipedChild game_client(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/env", "RUVO_TEST_PEERS_DIR=" RUVO_RELAY_PEERS_DIR, "node",
                                  RUVO_RELAY_GAME_CLIENT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ::ruvo::test::PipedChild(argv);
}

// Runs the script to its end and returns the last line it printed, or an empty string if there was
// none. A nonzero exit fails the test without stopping it, with that last line as the message, so
// callers check the result themselves.
std::string peer_output(const std::vector<std::string>& arguments) {
    auto peer = game_client(arguments);
    peer.close_input();
    std::string last;
    while (const auto line = peer.read_line(::ruvo::test::generous_deadline)) last = *line;
    EXPECT_EQ(peer.wait(::ruvo::test::generous_deadline), 0) << last;
    return last;
}

TEST(ReadMinecraftHandshake, ReadsWhatTheLibrarysSerializerWrites) {
    RUVO_NEED_GAME_PEERS();
    for (const char* version : {"1.8.9", "1.12.2", "1.20.4"}) {
        for (const char* next_state : {"1", "2"}) {
            SCOPED_TRACE(fmt::format("{} next state {}", version, next_state));
            // A process argument cannot hold a NUL byte, so the tag is passed as a backslash and a
            // zero. The capital S checks that the library's own bytes also come out in lower case,
            // while the raw packet keeps them as written.
            const Bytes packet = test::from_hex(
                peer_output({"frame", version, "Survival.play.ruvohost.example\\0FML\\0", "25565", next_state}));
            // Without output there would be nothing to send, and the read below would wait for a
            // client that stays silent.
            ASSERT_FALSE(packet.empty());
            LoopbackPair pair;
            asio::write(pair.client, asio::buffer(packet));
            const auto read = pair.read_handshake();
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(read->host, test::play_name);
            EXPECT_EQ(read->raw, packet);
        }
    }
}

// Reads one length-prefixed packet the plain way.
Bytes read_packet(tcp::socket& socket) {
    Bytes prefix;
    // Starts with the top bit set so that the loop reads at least one byte.
    std::uint8_t byte = 0x80;
    while (byte & 0x80) {
        // One byte at a time, so that nothing beyond the prefix leaves the socket.
        asio::read(socket, asio::buffer(&byte, 1));
        prefix.push_back(byte);
    }
    std::size_t at = 0;
    // Parentheses create that many zero bytes for the read to fill; braces would make a vector of
    // one element.
    Bytes body(read_varint(prefix, at).value());
    asio::read(socket, asio::buffer(body));
    return body;
}

TEST(ReadMinecraftHandshake, TakesOnlyTheHandshakeOfALibraryClientsLogin) {
    RUVO_NEED_GAME_PEERS();
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    // The acceptor already listens here, so the client can connect as soon as it starts, even
    // before accept is called.
    auto peer = game_client({"join", "1.20.4", std::to_string(acceptor.local_endpoint().port()),
                             "SURVIVAL.play.ruvohost.example."});
    peer.close_input();
    tcp::socket server{io};
    acceptor.accept(server);
    auto result = asio::co_spawn(io, read_minecraft_handshake(server), asio::use_future);
    io.run();
    const auto handshake = result.get();
    ASSERT_TRUE(handshake.has_value()) << handshake.error();
    EXPECT_EQ(handshake->host, test::play_name);
    // A second run of the script writes the expected packet. It needs the same host spelling and
    // the same port as the client, because both are fields of the handshake.
    EXPECT_EQ(handshake->raw, test::from_hex(peer_output({"frame", "1.20.4", "SURVIVAL.play.ruvohost.example.",
                                                          std::to_string(acceptor.local_endpoint().port()), "2"})));
    // The login start follows whole: packet 0, then the name.
    const Bytes login = read_packet(server);
    // Guards the iterator arithmetic below. Only the first seven bytes are compared, as the login
    // start may go on after the name.
    ASSERT_GE(login.size(), 7u);
    EXPECT_EQ(Bytes(login.begin(), login.begin() + 7), (Bytes{0x00, 0x05, 'S', 't', 'e', 'v', 'e'}));
    // Closing the connection comes before the wait, and the client has to end with status 0 after
    // it.
    server.close();
    EXPECT_EQ(peer.wait(::ruvo::test::generous_deadline), 0);
}

}  // namespace
}  // namespace ruvo::relay

// The byte events' payloads and the inbound listener that fills a connection's queue.

#include "relay/tunnel_bytes.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "relay/proxy_fixture.hpp"
#include "relay/tunnel_bytes_connection.hpp"

namespace ruvo::relay::tunnel_bytes_tests {
namespace {

using proxy_test::OutputTap;

TEST(TunnelBytesPayload, WritesPaddedBase64InOneCompactObject) {
    EXPECT_EQ(write_tunnel_bytes_payload(""), R"({"bytes":""})");
    // A zero byte is data like any other and must not end the text early. One byte fills two
    // base64 characters and needs two signs of padding; the two bytes in the next check fill three
    // and need one, and their '/' shows the standard alphabet.
    EXPECT_EQ(write_tunnel_bytes_payload(std::string(1, '\0')), R"({"bytes":"AA=="})");
    EXPECT_EQ(write_tunnel_bytes_payload("\xff\xfe"), R"({"bytes":"//4="})");
    // The largest read: 65536 bytes give 87384 characters of base64.
    const auto big = write_tunnel_bytes_payload(std::string(65536, 'x'));
    // Base64 turns each started group of three bytes into four characters: 65536 is 21845 groups
    // and one byte over, so 21846 groups and 87384 characters. None of them needs an escape in
    // JSON, so the rest of the size is the empty object's 12 characters.
    EXPECT_EQ(big.size(), std::string_view(R"({"bytes":""})").size() + 87384);
    EXPECT_EQ(read_tunnel_bytes_payload(big).value(), std::string(65536, 'x'));
    EXPECT_EQ(write_proxy_reason_payload("client_eof"), R"({"reason":"client_eof"})");
}

TEST(TunnelBytesPayload, ReadsOnlyOneObjectWithCanonicalBase64) {
    struct Case {
        std::string payload;
        std::optional<std::string> bytes;  // none: invalid
    };
    // Canonical means that a list of bytes has one accepted spelling. "AB==" would give the same
    // zero byte as "AA==", but its last four bits are 0001 and not zero, so it is refused. In
    // these raw strings \r and \n are JSON escapes: the reader turns them into real line breaks,
    // and those are refused inside the base64. White space around the object and other keys are
    // accepted.
    const std::vector<Case> cases = {
        {R"({"bytes":""})", ""},
        {R"({"bytes":"AA=="})", std::string(1, '\0')},
        {R"(  {"bytes":"AAE="}  )", std::string("\0\1", 2)},
        {R"({"other":1,"bytes":"QQ=="})", "A"},
        {R"({"bytes":"AA"})", std::nullopt},        // padding missing
        {R"({"bytes":"AA==="})", std::nullopt},     // padding surplus
        {R"({"bytes":"AB=="})", std::nullopt},      // unused bits set
        {R"({"bytes":"QU\r\nFB"})", std::nullopt},  // line break inside
        {R"({"bytes":"QUFB\n"})", std::nullopt},
        {R"({"bytes":"QU FB"})", std::nullopt},
        {R"({"bytes":"-_8="})", std::nullopt},      // URL alphabet
        {R"({"bytes":"QQ=="} x)", std::nullopt},
        {R"({"bytes":"QQ=="}{})", std::nullopt},
        {R"({"bytes":1})", std::nullopt},
        {R"({"bytes":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"bytes":"QQ==","bytes":"QQ=="})", std::nullopt},
        {R"(["QQ=="])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = read_tunnel_bytes_payload(c.payload);
        if (c.bytes) {
            // The message after << is evaluated only when the check fails, so error() is not asked
            // of a good result.
            EXPECT_TRUE(read) << c.payload << ": " << read.error();
            // EXPECT_TRUE does not leave the test on a failure, so the value needs a check of its
            // own before it is read.
            if (read) {
                EXPECT_EQ(*read, *c.bytes) << c.payload;
            }
        } else {
            EXPECT_FALSE(read) << c.payload;
        }
    }
}

// The five events go into one channel: "A" and "B" frame an empty list, one without padding and
// one without the key. The host or guest instance passed along decides the label and the event
// name in the error line.
TEST(InboundEvents, QueueTheirBytesInOrderAndDropEmptyAndInvalidOnes) {
    ByteChannel channel;
    OutputTap errors(2);
    take_inbound_event(host_proxy_instance, channel, R"({"bytes":"QQ=="})");
    take_inbound_event(host_proxy_instance, channel, R"({"bytes":""})");
    take_inbound_event(host_proxy_instance, channel, R"({"bytes":"AA"})");
    take_inbound_event(guest_proxy_instance, channel, R"({"nobytes":"QQ=="})");
    take_inbound_event(host_proxy_instance, channel, R"({"bytes":"Qg=="})");
    EXPECT_EQ(channel.try_pop(), "A");
    EXPECT_EQ(channel.try_pop(), "B");
    // Had the empty list been queued, it would have turned up between "A" and "B". That the
    // channel is now empty shows that the invalid ones left nothing either.
    EXPECT_EQ(channel.try_pop(), std::nullopt);
    const auto text = errors.text();
    EXPECT_NE(text.find("[Host TCP Proxy] Invalid tunnel-bytes-to-minecraft payload: "), std::string::npos) << text;
    EXPECT_NE(text.find("[Guest TCP Proxy] Invalid tunnel-bytes-to-guest payload: "), std::string::npos) << text;
    // Exactly the two invalid ones left a line; the empty one none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// With the receiving side closed, even a valid event cannot be queued. Two events give two lines,
// so the report is made for each event and not just once per connection.
TEST(InboundEvents, AfterTheWriterEndedEachOneIsDroppedWithTheClosedChannelLine) {
    ByteChannel channel;
    channel.close_receiving();
    OutputTap errors(2);
    take_inbound_event(guest_proxy_instance, channel, R"({"bytes":"QQ=="})");
    take_inbound_event(guest_proxy_instance, channel, R"({"bytes":"QQ=="})");
    EXPECT_EQ(errors.text(), "[Guest TCP Proxy] write channel closed: channel closed\n"
                             "[Guest TCP Proxy] write channel closed: channel closed\n");
    EXPECT_EQ(channel.try_pop(), std::nullopt);
}

// A pair of connected sockets; the pumps run on one end, the test plays the game on the other.
struct SocketPair {
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    // The struct closes neither end itself. Each test hands fds[1] to the socket that plays the
    // game and fds[0] to the TunnelConnection.
    int fds[2] = {-1, -1};
};

TEST(TunnelConnection, EachReadIsOneEventAndTheGuestLogsChunksOneToThreeThenEveryFiftieth) {
    auto app = std::make_shared<ruvo::test::RecordingAppHandle>();
    auto channel = std::make_shared<ByteChannel>();
    SocketPair pair;
    proxy_test::Socket game(pair.fds[1]);
    OutputTap out(1);
    std::vector<std::string> lines;
    {
        // The connection lives only in this block, so the payloads and the log are examined after
        // it has ended and nothing more is added to them.
        TunnelConnection connection(app, guest_proxy_instance, channel, pair.fds[0]);
        for (int chunk = 1; chunk <= 100; ++chunk) {
            game.send_all(std::string(1, static_cast<char>(chunk)));
            // One byte at a time, each read before the next is sent, so each is one read.
            ASSERT_TRUE(ruvo::test::wait_until([&] {
                return proxy_test::payloads_of(*app, "guest-bytes-to-tunnel").size() == static_cast<std::size_t>(chunk);
            }));
        }
        ::shutdown(game.fd(), SHUT_WR);
        // The end of the stream has to be logged while the connection still exists; without this
        // wait the block could end before the pump has seen it.
        ASSERT_TRUE(ruvo::test::wait_until([&] { return out.has("[Guest TCP Proxy] Minecraft client TCP closed (EOF)"); }));
    }
    const auto payloads = proxy_test::payloads_of(*app, "guest-bytes-to-tunnel");
    ASSERT_EQ(payloads.size(), 100u);
    // The chunks hold the bytes 1 to 100, and any single byte gives four base64 characters, as
    // "AQ==" does for 1. All payloads therefore have the same length.
    for (const auto& payload : payloads) EXPECT_EQ(payload.size(), std::string_view(R"({"bytes":"AQ=="})").size());
    const auto text = out.text();
    // Of 100 chunks these five are logged: the first three, then 50 and 100 as multiples of 50.
    for (const int logged : {1, 2, 3, 50, 100}) {
        EXPECT_NE(text.find(fmt::format("[Guest TCP Proxy] → tunnel #{} bytes=1\n", logged)), std::string::npos);
    }
    for (const int quiet : {4, 5, 49, 51, 99}) {
        // The space after the number keeps a shorter one from matching a longer one: without it,
        // the search for 5 would find the line of chunk 50.
        EXPECT_EQ(text.find(fmt::format("tunnel #{} ", quiet)), std::string::npos);
    }
}

TEST(TunnelConnection, WritesQueuedListsInOrderAndEndingItClosesTheGamesConnection) {
    auto app = std::make_shared<ruvo::test::RecordingAppHandle>();
    auto channel = std::make_shared<ByteChannel>();
    SocketPair pair;
    proxy_test::Socket game(pair.fds[1]);
    {
        // Listener and connection share the channel: the listener queues the bytes of each
        // delivered event, and the connection takes them out and writes them to the game.
        InboundListener listener(app, host_proxy_instance, channel);
        TunnelConnection connection(app, host_proxy_instance, channel, pair.fds[0]);
        app->deliver("tunnel-bytes-to-minecraft", write_tunnel_bytes_payload("one,"));
        app->deliver("tunnel-bytes-to-minecraft", write_tunnel_bytes_payload("two"));
        // Four and three bytes make seven. Reading by count makes it irrelevant whether the two
        // lists arrive in one piece or in two.
        EXPECT_EQ(game.read_exactly(7), "one,two");
    }
    // Gone: the listener hears nothing more, the game sees the end of the stream.
    app->deliver("tunnel-bytes-to-minecraft", write_tunnel_bytes_payload("late"));
    bool ended = false;
    // What is left to read up to the end of the stream must be nothing, so "late" was not written
    // to the game.
    EXPECT_EQ(game.read_to_end(ended), "");
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace ruvo::relay::tunnel_bytes_tests

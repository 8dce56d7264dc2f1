/*
 * Tests the reachability probe one step at a time: building the DNS query, checking the reply,
 * asking a name server, and asking the gateway for its challenge. The pure functions are fed byte
 * strings, and the network steps run against scripted UDP and TCP peers on loopback. `dns_reply`
 * and `status_with` build good answers that the cases then spoil in one place. The last test joins
 * the steps and uses the count of DNS requests to show the order in which host, DNS and challenge
 * are checked.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/network/reachability_probe.hpp"
#include "network_tcp_peer.hpp"
#include "network_udp_peer.hpp"
#include "relay/handshake_bytes.hpp"
#include "support/peers/game_peers.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::hosting::network {
namespace {

using boost::asio::ip::address_v4;
using boost::asio::ip::make_address_v4;
using testing::Bytes;

const std::string probed_host = "friends.play.ruvohost.example";
// Handed to the reply check as the server that was asked, so an answer naming this same address
// can be refused.
const address_v4 name_server_address = make_address_v4("203.0.113.53");

// The reply an authoritative server gives to `query`: the question again, then one A record
// for `address` with the name written out in full.
Bytes dns_reply(const Bytes& query, address_v4 address) {
    Bytes reply = query;
    // 0x84 sets the response bit (0x80) and the authoritative bit (0x04). The zero after it means
    // no recursion on offer and no error.
    reply[2] = 0x84;
    reply[3] = 0x00;
    reply[7] = 1;  // one answer
    // The name runs from the end of the 12-byte header up to the last 4 bytes of the query, which
    // hold its type and class.
    reply.insert(reply.end(), query.begin() + 12, query.end() - 4);
    const auto a = address.to_bytes();
    // Type A, class IN, a lifetime of 0x0e10 (3600) seconds, then a data length of 4 and the
    // address itself.
    reply.insert(reply.end(), {0, 1, 0, 1, 0, 0, 0x0e, 0x10, 0, 4, a[0], a[1], a[2], a[3]});
    return reply;
}

// A fixed id makes the replies repeatable; the "another id" case changes its low byte from 0x34 to
// 0x35.
Bytes query_for(std::uint16_t id = 0x1234) { return build_dns_query(probed_host, id).value(); }

TEST(ReachabilityProbe, BuildsAQueryOnlyForACanonicalPlayName) {
    const Bytes query = query_for(0xbeef);
    // The 12-byte header: the id with its high byte first, all flags clear so recursion isn't
    // requested, and a count of one question.
    Bytes expected{0xbe, 0xef, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (std::string_view label : {"friends", "play", "ruvohost", "example"}) {
        expected.push_back(static_cast<std::uint8_t>(label.size()));
        expected.insert(expected.end(), label.begin(), label.end());
    }
    // The empty label ends the name; type A and class IN follow, two bytes each.
    expected.insert(expected.end(), {0, 0, 1, 0, 1});
    EXPECT_EQ(query, expected);
    // An uppercase letter, a final dot, another domain, an empty name and a name with no label
    // before "play". All are refused, not tidied up, so one host has one spelling.
    for (const char* host : {"Friends.play.ruvohost.example", "friends.play.ruvohost.example.", "friends.example.net", "", "play.ruvohost.example"}) {
        EXPECT_EQ(build_dns_query(host, 1).error(), "Invalid public hostname.") << host;
    }
}

TEST(ReachabilityProbe, AcceptsOnlyOneAuthoritativePublicAnswer) {
    const Bytes query = query_for();
    const auto good = dns_reply(query, make_address_v4("203.0.113.5"));
    struct Case {
        const char* name;
        Bytes reply;
        std::string expected;  // the address, or "refused"
    };
    // Takes the reply by value, so each case spoils its own copy and `good` stays intact for the
    // next.
    const auto changed = [&](std::size_t at, std::uint8_t value, Bytes reply) {
        reply[at] = value;
        return reply;
    };
    // Keeps the header and question, then writes the name as 0xc0 0x0c, a pointer to offset 12.
    // DNS allows this short form, but the check wants the name written out.
    Bytes compressed(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(query.size()));
    compressed.insert(compressed.end(), {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0x0e, 0x10, 0, 4, 203, 0, 113, 5});
    Bytes additional = good;
    // The low byte of the additional-record count. The reply now promises a record that isn't
    // there.
    additional[11] = 1;
    // The address rows use well-formed replies, so the address alone decides them; a carrier-grade
    // address passes this check while private, loopback, link-local and multicast ones don't.
    // Setting byte 2 to 0x80 keeps the response bit and drops the authoritative one.
    const std::vector<Case> cases = {
        {"authoritative", good, "203.0.113.5"},
        {"carrier-grade", dns_reply(query, make_address_v4("100.64.0.1")), "100.64.0.1"},
        {"private", dns_reply(query, make_address_v4("192.168.1.10")), "refused"},
        {"loopback", dns_reply(query, make_address_v4("127.0.0.1")), "refused"},
        {"link-local", dns_reply(query, make_address_v4("169.254.0.9")), "refused"},
        {"multicast", dns_reply(query, make_address_v4("224.0.0.1")), "refused"},
        {"the name server itself", dns_reply(query, name_server_address), "refused"},
        {"recursion available", changed(3, 0x80, good), "refused"},
        {"not authoritative", changed(2, 0x80, good), "refused"},
        {"another id", changed(1, 0x35, good), "refused"},
        {"a compression pointer", compressed, "refused"},
        {"an additional record counted", additional, "refused"},
        {"a CNAME type", changed(query.size() + query.size() - 16 - 1 + 1, 5, good), "refused"},
        {"cut short", Bytes(good.begin(), good.end() - 1), "refused"},
    };
    for (const auto& c : cases) {
        const auto address = check_dns_reply(query, c.reply, name_server_address);
        EXPECT_EQ(address ? address->to_string() : "refused", c.expected) << c.name;
    }
}

// Sends the query to the scripted peer's loopback port in place of a real name server and waits
// for the result.
Result<address_v4> ask_name_server(testing::ScriptedUdpPeer& server, std::string_view host = probed_host) {
    return test::run_on_runtime(direct_dns_check(host, boost::asio::ip::udp::endpoint(address_v4::loopback(), server.port())));
}

TEST(ReachabilityProbe, TheDnsStepAsksOnceAndReadsOneDatagram) {
    testing::ScriptedUdpPeer answering([](const testing::Datagram& query, std::size_t) {
        return std::vector<testing::Datagram>{dns_reply(query, make_address_v4("198.51.100.7"))};
    });
    const auto address = ask_name_server(answering);
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address->to_string(), "198.51.100.7");
    // A good first reply must be enough; a second request would mean the step retries.
    EXPECT_EQ(answering.requests().size(), 1u);

    // A datagram that fills the 513-byte buffer is refused unread; one of 512 is read as usual.
    for (const auto& [size, expected] : std::vector<std::pair<std::size_t, std::string>>{
             {513, "Invalid DNS reply."}, {512, "The direct DNS address could not be verified."}}) {
        testing::ScriptedUdpPeer oversized([size](const testing::Datagram& query, std::size_t) {
            auto reply = dns_reply(query, make_address_v4("198.51.100.7"));
            // The real reply is 92 bytes and the rest is zero padding. At 512 bytes it is parsed
            // and fails on what follows the record; at 513 the size alone refuses it, hence the
            // two different errors.
            reply.resize(size, 0);
            return std::vector<testing::Datagram>{reply};
        });
        EXPECT_EQ(ask_name_server(oversized).error(), expected) << size;
    }

    // The peer still records requests while sending nothing back, so the count below can tell a
    // timeout from a query that was never sent.
    testing::ScriptedUdpPeer silent([](const testing::Datagram&, std::size_t) { return std::vector<testing::Datagram>{}; });
    EXPECT_EQ(ask_name_server(silent).error(), "DNS check timed out.");
    EXPECT_EQ(ask_name_server(silent, "FRIENDS.play.ruvohost.example").error(), "Invalid public hostname.");
    EXPECT_EQ(silent.requests().size(), 1u);  // the bad name sent nothing
}

// A gateway that reads the request and answers with `answer` before closing.
std::string gateway_outcome(const Bytes& answer, const std::string& challenge = std::string(32, 'c')) {
    // Waits for the first byte of the request, so the answer goes out only once the probe has
    // begun to speak. Closing the write side then lets the probe see the end of a short answer.
    testing::TcpPeer gateway([&](int fd, std::size_t) {
        (void)testing::read_exactly(fd, 1);
        testing::send_all(fd, answer);
        ::shutdown(fd, SHUT_WR);
    });
    const boost::asio::ip::tcp::endpoint at(address_v4::loopback(), gateway.port());
    // The connection goes to `at`; the separate port argument differs from the peer's real port
    // here, and the check still succeeds.
    const auto checked = test::run_on_runtime(gateway_identity_check(at, challenge, 25567));
    return checked ? "ok" : checked.error();
}

// The same layout the listener sends: packet id 0, the JSON length as a varint and the JSON, all
// inside one frame.
Bytes status_with(const std::string& json) {
    Bytes body{0x00};
    relay::test::put_varint(body, static_cast<std::uint32_t>(json.size()));
    body.insert(body.end(), json.begin(), json.end());
    return relay::test::framed(body);
}

TEST(ReachabilityProbe, TheGatewayMustAnswerWithTheChallengeItself) {
    const std::string c(32, 'c');
    struct Case {
        const char* name;
        Bytes answer;
        std::string expected;
    };
    // Only the length is sent, with no body after it. The error must therefore come from the
    // number itself and not from missing bytes.
    Bytes long_length;
    relay::test::put_varint(long_length, 2049);
    // The errors tell how far the reply got. A length out of range is refused before the body
    // counts: 2 is too small even with both bytes present. The short body promises 0x10 (16) bytes
    // and brings 2. Replies that can be read in full but lack the exact text, letter case
    // included, count as the wrong identity.
    const std::vector<Case> cases = {
        {"the challenge", status_with(R"({"description":{"text":")" + c + R"("}})"), "ok"},
        {"a plain string description", status_with(R"({"description":")" + c + R"("})"), "The gateway identity did not match."},
        {"another letter case", status_with(R"({"description":{"text":")" + std::string(32, 'C') + R"("}})"),
         "The gateway identity did not match."},
        {"not JSON", status_with("{"), "The gateway identity did not match."},
        {"closed without an answer", {}, "The public gateway did not answer."},
        {"a length of 2049", long_length, "Invalid gateway reply."},
        {"a length of 2", {0x02, 0x00, 0x00}, "Invalid gateway reply."},
        {"a six-byte length", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, "Invalid gateway reply."},
        {"a body cut short", {0x10, 0x00, 0x05}, "The gateway check failed."},
    };
    for (const auto& c_ : cases) EXPECT_EQ(gateway_outcome(c_.answer), c_.expected) << c_.name;

    // A port with no listener refuses the connection, which gets its own error, apart from a
    // gateway that connects and stays silent.
    const boost::asio::ip::tcp::endpoint nobody(address_v4::loopback(), test::free_loopback_port());
    EXPECT_EQ(test::run_on_runtime(gateway_identity_check(nobody, c, 25567)).error(), "The public gateway cannot be reached from this PC.");
}

TEST(ReachabilityProbe, TheChallengeIsCheckedAfterTheDnsStep) {
    testing::ScriptedUdpPeer answering([](const testing::Datagram& query, std::size_t) {
        return std::vector<testing::Datagram>{dns_reply(query, make_address_v4("203.0.113.5"))};
    });
    const boost::asio::ip::udp::endpoint name_server(address_v4::loopback(), answering.port());
    // No connection is tried: the address is outside the machine, and the challenge is refused first.
    for (const std::string& challenge : {std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "g"}) {
        // One digit short, one too many, and the right length with a letter that isn't
        // hexadecimal.
        EXPECT_EQ(test::run_on_runtime(dns_and_gateway_probe(probed_host, challenge, 25567, name_server)).error(), "Invalid gateway challenge.");
    }
    // One query for each of the three challenges: the DNS step had already run when the challenge
    // was refused.
    EXPECT_EQ(answering.requests().size(), 3u);
    // The host is bad as well, and its error comes back first, before a query is built; the count
    // below therefore stays at 3.
    EXPECT_EQ(test::run_on_runtime(dns_and_gateway_probe("Friends.play.ruvohost.example", std::string(32, 'A'), 25567, name_server)).error(),
              "Invalid public hostname.");
    EXPECT_EQ(answering.requests().size(), 3u);
}

}  // namespace
}  // namespace ruvo::hosting::network

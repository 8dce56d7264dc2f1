// The handshake body and VarInt rules on bytes written by hand.

#include <gtest/gtest.h>

#include "relay/minecraft_handshake.hpp"
#include "relay/handshake_bytes.hpp"

namespace ruvo::relay {
namespace {

using test::Bytes;
using test::HandshakeFields;
using test::handshake_body;

struct VarintCase {
    const char* name;
    Bytes bytes;
    // The alternative held decides the branch of the test: a number means the read must succeed, a
    // string is the exact error text.
    std::variant<std::uint32_t, std::string> expected;
    std::size_t end = 0;  // position after a good value
};

// After a good read the position must stand just past the last byte used. After a refusal it must
// still be 0, so a caller can tell that nothing was consumed.
TEST(ReadVarint, DecodesAndRefusesByTheFiveByteRule) {
    // Two bytes dd 02 give 0x5d + 2 * 128 = 93 + 256 = 349. The fifth byte supplies bits 28 to 31
    // only, so 0x0f is the largest it may be; 0x10 would need bit 32. In the "minus one" row the
    // sixth byte lies after a complete value and must stay unread.
    const std::vector<VarintCase> cases{
        {"one byte", {0x00}, 0u, 1},
        {"two bytes", {0xdd, 0x02}, 349u, 2},
        {"stops at the clear top bit", {0x7f, 0xff}, 127u, 1},
        {"largest value", {0xff, 0xff, 0xff, 0xff, 0x0f}, 0xffffffffu, 5},
        {"minus one as two's complement", {0xff, 0xff, 0xff, 0xff, 0x0f, 0x01}, 0xffffffffu, 5},
        {"fifth byte 16", {0xff, 0xff, 0xff, 0xff, 0x10}, std::string("VarInt overflow")},
        {"fifth byte with top bit", {0x80, 0x80, 0x80, 0x80, 0x80}, std::string("VarInt overflow")},
        {"empty", {}, std::string("Truncated VarInt")},
        {"ends inside", {0x80, 0x80}, std::string("Truncated VarInt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t position = 0;
        const auto value = read_varint(c.bytes, position);
        if (const auto* good = std::get_if<std::uint32_t>(&c.expected)) {
            ASSERT_TRUE(value.has_value()) << value.error();
            EXPECT_EQ(*value, *good);
            EXPECT_EQ(position, c.end);
        } else {
            ASSERT_FALSE(value.has_value());
            EXPECT_EQ(value.error(), std::get<std::string>(c.expected));
            EXPECT_EQ(position, 0u);
        }
    }
}

TEST(ReadVarint, StartsAtTheGivenPosition) {
    // The ff at index 0 would continue into the next byte if it were read, and the 02 at the end
    // must stay unread, so only a read of exactly index 1 gives 1 and position 2.
    const Bytes bytes{0xff, 0x01, 0x02};
    std::size_t position = 1;
    EXPECT_EQ(read_varint(bytes, position).value(), 1u);
    EXPECT_EQ(position, 2u);
}

// Each round adds one character of four UTF-8 bytes, which pulls the byte limit and the character
// limit apart: 255 rounds make 1020 bytes but 255 characters.
std::string four_byte_characters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "\xF0\x9F\x98\x80";
    return text;
}

struct ParseCase {
    const char* name;
    Bytes body;
    std::string expected;  // the canonical host, or the error text
    bool good = false;
};

Bytes with_tail(Bytes body, Bytes tail) {
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

// The drop must not exceed the body's size, or the unsigned subtraction wraps. A default body ends
// in two port bytes and one next-state byte, so dropping 1 removes the next state, 2 leaves half a
// port, 3 removes the port and 4 also takes the last byte of the host.
Bytes cut(Bytes body, std::size_t drop) {
    body.resize(body.size() - drop);
    return body;
}

TEST(ParseMinecraftHandshake, ChecksInOrder) {
    // The explicit length 6 keeps the NULs; built from the literal alone, the string would end at
    // the first one and be empty.
    const std::string host_with_tag = std::string(test::play_name) + std::string("\0FML3\0", 6);
    // The bad rows pin the order of the checks as well as the texts. In "host length 1021", fd 07
    // is 125 + 7 * 128 = 1021 and no host bytes follow, yet the length error must win over
    // "Truncated host". 200 four-byte characters and 56 letters are 856 bytes, within the byte
    // limit, but 256 characters, one too many. In the ill-formed host, "surv" fills bytes 0 to 3,
    // so the fault is at byte 4.
    const std::vector<ParseCase> cases{
        {"a play name", handshake_body(), "survival.play.ruvohost.example", true},
        {"status", handshake_body({.next_state = 1}), "survival.play.ruvohost.example", true},
        {"text after a NUL is ignored", handshake_body({.host = host_with_tag}), "survival.play.ruvohost.example",
         true},
        {"capitals and a trailing dot", handshake_body({.host = "SURVIVAL.Play.Ruvohost.EXAMPLE."}),
         "survival.play.ruvohost.example", true},
        {"any port but 0", handshake_body({.port = 1}), "survival.play.ruvohost.example", true},
        {"too large", Bytes(2049, 0), "Handshake too large"},
        {"packet id 1", handshake_body({.packet_id = 1}), "Expected handshake packet"},
        {"empty body", {}, "Truncated VarInt"},
        {"protocol overflows", {0x00, 0xff, 0xff, 0xff, 0xff, 0x7f}, "VarInt overflow"},
        {"host length 0", handshake_body({.host = ""}), "Invalid hostname length"},
        {"host length 1021", {0x00, 0x01, 0xfd, 0x07}, "Invalid hostname length"},
        {"host cut short", cut(handshake_body(), 4), "Truncated host"},
        {"ill-formed UTF-8", handshake_body({.host = "surv\xC3(.play.ruvohost.example"}),
         "Invalid UTF-8 in host at byte 4"},
        {"255 four-byte characters reach the name rule", handshake_body({.host = four_byte_characters(255)}),
         "Only *.play.ruvohost.example is allowed"},
        {"256 four-byte characters are 1024 bytes", handshake_body({.host = four_byte_characters(256)}),
         "Invalid hostname length"},
        {"256 characters", handshake_body({.host = four_byte_characters(200) + std::string(56, 'a')}),
         "Hostname too long"},
        {"NUL before the name", handshake_body({.host = std::string("\0", 1) + std::string(test::play_name)}),
         "Only *.play.ruvohost.example is allowed"},
        {"another domain", handshake_body({.host = "survival.example.com"}), "Only *.play.ruvohost.example is allowed"},
        {"two labels", handshake_body({.host = "a.b.play.ruvohost.example"}), "Invalid server subdomain"},
        {"no port", cut(handshake_body(), 3), "Missing port"},
        {"one port byte", cut(handshake_body(), 2), "Missing port"},
        {"port 0", handshake_body({.port = 0}), "Invalid port"},
        {"no next state", cut(handshake_body(), 1), "Truncated VarInt"},
        {"next state 3", handshake_body({.next_state = 3}), "Invalid next state"},
        {"next state 0", handshake_body({.next_state = 0}), "Invalid next state"},
        {"a byte after the next state", with_tail(handshake_body(), {0x00}), "Trailing handshake bytes"},
    };
    // The trace names the row in a failure message, since all rows share the same assertions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto host = parse_minecraft_handshake(c.body);
        if (c.good) {
            ASSERT_TRUE(host.has_value()) << host.error();
            EXPECT_EQ(*host, c.expected);
        } else {
            // Should a bad body be accepted, the host it produced is printed.
            ASSERT_FALSE(host.has_value()) << *host;
            EXPECT_EQ(host.error(), c.expected);
        }
    }
}

TEST(ParseMinecraftHandshake, TakesABodyOfExactlyTheLimit) {
    // A 2048-byte body passes the size check and fails later, on its host.
    Bytes body = handshake_body({.host = std::string(1020, 'a')});
    // The handshake itself takes 1 + 2 + 2 + 1020 + 2 + 1 = 1028 bytes, and zeros fill the rest.
    // The host passes the byte limit of 1020 but has far more than 255 characters, so its error
    // comes before the trailing zeros matter.
    body.resize(2048, 0);
    EXPECT_EQ(parse_minecraft_handshake(body).error(), "Hostname too long");
}

}  // namespace
}  // namespace ruvo::relay

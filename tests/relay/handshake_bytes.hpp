/*
 * Builds the raw bytes of a handshake packet without going through the reader under test. Field
 * values become a body, and a length prefix in front of that body makes the framed packet. The
 * helpers return fresh vectors and keep no state, so tests can change one field or cut and extend
 * the result freely.
 */
#pragma once
// Handshake packets written by hand, field by field, for the reader's tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::relay::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view play_name = "survival.play.ruvohost.example";

// Low seven bits go first, and the top bit marks that more follow: 765 gives fd 05. The do-while
// makes 0 one byte instead of none.
inline void put_varint(Bytes& out, std::uint32_t value) {
    do {
        std::uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out.push_back(byte);
    } while (value != 0);
}

struct HandshakeFields {
    std::string host{play_name};
    std::uint32_t packet_id = 0;
    std::uint32_t protocol = 765;
    std::uint16_t port = 25565;
    std::uint32_t next_state = 2;
};

inline Bytes handshake_body(const HandshakeFields& fields = {}) {
    Bytes body;
    put_varint(body, fields.packet_id);
    put_varint(body, fields.protocol);
    // The prefix counts bytes, not characters, and a NUL inside the host is counted too.
    put_varint(body, static_cast<std::uint32_t>(fields.host.size()));
    body.insert(body.end(), fields.host.begin(), fields.host.end());
    // High byte first: 25565 is 0x63dd and goes out as 63 dd.
    body.push_back(static_cast<std::uint8_t>(fields.port >> 8));
    body.push_back(static_cast<std::uint8_t>(fields.port & 0xff));
    put_varint(body, fields.next_state);
    return body;
}

inline Bytes framed(const Bytes& body) {
    Bytes packet;
    put_varint(packet, static_cast<std::uint32_t>(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// Takes two digits per byte, so an odd last digit is dropped; a pair that does not start with a
// hex digit makes std::stoi throw.
inline Bytes from_hex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
    return bytes;
}

}  // namespace ruvo::relay::test

/*
 * Decodes a handshake body in wire order, moving one shared position through the fields and
 * refusing leftovers. Each length is checked before the bytes behind it are used. The host's
 * limits and UTF-8 check apply to it as received, including any tag after a NUL, while only the
 * part before the NUL is made canonical.
 */
#include <string_view>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "relay/minecraft_handshake.hpp"
#include "relay/relay_config.hpp"

namespace ruvo::relay {
namespace {

// Four bytes for each of 255 characters, the longest UTF-8 can need. The character limit is still
// checked separately: 300 ASCII letters pass this one and fail that.
constexpr std::uint32_t max_host_bytes = 1020;
constexpr std::size_t max_host_characters = 255;

// The position of the first ill-formed byte, if any.
std::optional<std::size_t> first_bad_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto step = core::decode_utf8_step(bytes.substr(at));
        if (!step.valid) return at;
        at += step.length;
    }
    return std::nullopt;
}

}  // namespace

Result<std::uint32_t> read_varint(std::span<const std::uint8_t> bytes, std::size_t& position) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 5; ++index) {
        if (position + index >= bytes.size()) return fail("Truncated VarInt");
        const std::uint8_t byte = bytes[position + index];
        // Four bytes have supplied 28 bits by now. The limit of 15 also refuses a fifth byte with
        // its continuation bit set.
        if (index == 4) {
            // The fifth byte holds only the value's top four bits.
            if (byte > 15) return fail("VarInt overflow");
            position += 5;
            return value | (static_cast<std::uint32_t>(byte) << 28);
        }
        // Low groups come first: 0xAC 0x02 gives 44, then 2 << 7 adds 256, making 300.
        value |= static_cast<std::uint32_t>(byte & 0x7f) << (7 * index);
        if ((byte & 0x80) == 0) {
            position += index + 1;
            return value;
        }
    }
    return value;  // not reached: the fifth byte always returns
}

Result<std::string> parse_minecraft_handshake(std::span<const std::uint8_t> body) {
    if (body.size() > max_handshake_length) return fail("Handshake too large");
    std::size_t at = 0;
    auto packet_id = read_varint(body, at);
    if (!packet_id) return fail(packet_id.error());
    if (*packet_id != 0) return fail("Expected handshake packet");
    // The protocol number is read only to move past it; any well-formed value is accepted.
    if (auto protocol = read_varint(body, at); !protocol) return fail(protocol.error());
    auto host_length = read_varint(body, at);
    if (!host_length) return fail(host_length.error());
    if (*host_length < 1 || *host_length > max_host_bytes) return fail("Invalid hostname length");
    // The subtraction cannot wrap, because read_varint never moves the position past the end.
    if (body.size() - at < *host_length) return fail("Truncated host");

    const std::string_view host(reinterpret_cast<const char*>(body.data() + at), *host_length);
    at += *host_length;
    if (const auto bad = first_bad_utf8(host)) return fail(fmt::format("Invalid UTF-8 in host at byte {}", *bad));
    if (core::count_scalar_values(host) > max_host_characters) return fail("Hostname too long");
    // Mod loaders tag the host after a NUL ("name\0FML3\0").
    auto canonical = normalize_server_subdomain(host.substr(0, host.find('\0')));
    if (!canonical) return fail(canonical.error());

    if (body.size() - at < 2) return fail("Missing port");
    // Only zero is refused, so byte order does not matter here, and the port is not passed on.
    if (body[at] == 0 && body[at + 1] == 0) return fail("Invalid port");
    at += 2;
    auto next_state = read_varint(body, at);
    if (!next_state) return fail(next_state.error());
    if (*next_state != 1 && *next_state != 2) return fail("Invalid next state");
    if (at != body.size()) return fail("Trailing handshake bytes");
    return canonical;
}

}  // namespace ruvo::relay

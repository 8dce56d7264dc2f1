// The game client's first packet, the one reader here that a stranger on the internet feeds. A
// body that passes names a canonical play name; VarInts never read past their input or five bytes.

#include <span>

#include "fuzz_support.hpp"
#include "relay/minecraft_handshake.hpp"
#include "relay/relay_config.hpp"

namespace relay = ruvo::relay;
using ruvo::fuzz::require;

namespace {

void check_varints(std::span<const std::uint8_t> bytes) {
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t before = position;
        const auto value = relay::read_varint(bytes, position);
        if (!value) {
            require(position == before, "a failed VarInt leaves the position");
            return;
        }
        require(position > before && position - before <= 5 && position <= bytes.size(), "a VarInt takes 1 to 5 bytes");
    }
}

void check_handshake(std::span<const std::uint8_t> body) {
    const auto host = relay::parse_minecraft_handshake(body);
    if (!host) return;
    require(host->ends_with(relay::play_domain_suffix), "the name is a play name", *host);
    const auto again = relay::normalize_server_subdomain(*host);
    require(again.has_value() && *again == *host, "the name is canonical", *host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    check_varints(bytes);
    check_handshake(bytes);
    return 0;
}

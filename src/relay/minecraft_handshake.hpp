#pragma once
// The first packet of a game client, read strictly: a handshake naming one of this system's
// public play names, with nothing taken from the connection past it, so the caller can hand the
// raw bytes on to the local server and the client's next packet follows untouched.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/result.hpp"

namespace ruvo::relay {

inline constexpr std::size_t max_handshake_length = 2048;

// A VarInt of 1 to 5 bytes from `position`, which moves past it on success.
Result<std::uint32_t> read_varint(std::span<const std::uint8_t> bytes, std::size_t& position);

// The canonical play name of a handshake's body (the bytes after its length prefix).
Result<std::string> parse_minecraft_handshake(std::span<const std::uint8_t> body);

struct MinecraftHandshake {
    std::string host;                // canonical
    std::vector<std::uint8_t> raw;   // the length prefix and the body as received
};

// Reads exactly one handshake packet. No time limit: the caller bounds the call.
boost::asio::awaitable<Result<MinecraftHandshake>> read_minecraft_handshake(boost::asio::ip::tcp::socket& connection);

}  // namespace ruvo::relay

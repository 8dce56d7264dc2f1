/*
 * Reads the length prefix, then exactly the body it announces, and lets the parser judge it. The
 * raw bytes stay together in one buffer, and a failure at any step ends the read with its text.
 */
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "relay/minecraft_handshake.hpp"

namespace ruvo::relay {

namespace asio = boost::asio;

asio::awaitable<Result<MinecraftHandshake>> read_minecraft_handshake(asio::ip::tcp::socket& connection) {
    MinecraftHandshake handshake;
    boost::system::error_code error;
    // A byte at a time, so nothing of the client's next packet is taken.
    std::uint8_t byte = 0x80;
    // The starting value 0x80 lets the loop begin. If the fifth byte still has its high bit set,
    // read_varint refuses the prefix.
    while ((byte & 0x80) != 0 && handshake.raw.size() < 5) {
        co_await asio::async_read(connection, asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, error));
        if (error) co_return fail(error.message());
        handshake.raw.push_back(byte);
    }
    std::size_t at = 0;
    auto length = read_varint(handshake.raw, at);
    if (!length) co_return fail(length.error());
    // Checked before the resize, so an announced length can never claim more than 2048 bytes of
    // memory.
    if (*length < 1 || *length > max_handshake_length) co_return fail("Invalid packet length");

    const std::size_t prefix = handshake.raw.size();
    handshake.raw.resize(prefix + *length);
    // A prefix of 0x10 makes raw 17 bytes long, with the body at offset 1.
    co_await asio::async_read(connection, asio::buffer(handshake.raw.data() + prefix, *length),
                              asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return fail(error.message());
    auto host = parse_minecraft_handshake(std::span(handshake.raw).subspan(prefix));
    if (!host) co_return fail(host.error());
    handshake.host = std::move(*host);
    co_return handshake;
}

}  // namespace ruvo::relay

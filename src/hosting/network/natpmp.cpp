/*
 * Asks a router over UDP to map or unmap a TCP port, and removes mappings made through UPnP as
 * well. natpmp_map_port refuses gateways outside the private ranges, then natpmp_exchange runs the
 * socket work through on_own_strand. There each attempt sends the same 12-byte request and waits
 * for one datagram, which counts only if check_natpmp_answer accepts it. delete_port_mapping takes
 * the same path with lifetime 0, or makes a SOAP call for a UPnP mapping.
 */
#include "hosting/network/own_strand.hpp"
#include "hosting/network/natpmp.hpp"

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hosting/network/upnp_soap.hpp"

namespace ruvo::hosting::network {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

constexpr std::chrono::milliseconds natpmp_answer_wait{600};
constexpr int natpmp_attempts = 2;
// Larger than the 16 bytes of a valid answer, so a longer datagram shows up as too long instead of
// being cut to 16 and passing the length check.
constexpr std::size_t natpmp_receive_buffer = 32;

// Reads two bytes with no bounds check, so the caller must have checked the length; 0x14 0xE7
// gives 5351.
std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // The bytes are widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// One datagram within the wait, or nothing (time-out or a receive error).
asio::awaitable<std::optional<std::size_t>> receive_one(udp::socket& socket, std::span<std::uint8_t> buffer) {
    asio::steady_timer timer(co_await asio::this_coro::executor, natpmp_answer_wait);
    auto outcome = co_await (socket.async_receive(asio::buffer(buffer.data(), buffer.size()), asio::as_tuple(asio::use_awaitable)) ||
                             timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    // Index 0 means the receive finished first, index 1 the timer. as_tuple returns errors as
    // values, so a failed receive ends the wait at once instead of throwing.
    if (outcome.index() != 0) co_return std::nullopt;
    const auto [error, size] = std::get<0>(outcome);
    if (error) co_return std::nullopt;
    co_return size;
}

}  // namespace

bool is_private_router_address(asio::ip::address_v4 address) {
    const auto bytes = address.to_bytes();
    // The mask 0xf0 keeps the upper four bits of the second octet: 172.31 gives 16 and passes,
    // 172.32 gives 32 and does not.
    return bytes[0] == 10 || (bytes[0] == 172 && (bytes[1] & 0xf0) == 16) || (bytes[0] == 192 && bytes[1] == 168) ||
           (bytes[0] == 169 && bytes[1] == 254);
}

std::array<std::uint8_t, 12> build_natpmp_request(std::uint16_t internal_port, std::uint16_t suggested_port, std::uint32_t lifetime) {
    // Version 0, opcode 2 for TCP and two reserved bytes, then the numbers in network order: port
    // 25565 becomes 99, 221 and lifetime 3600 becomes 0, 0, 14, 16.
    return {0,
            2,
            0,
            0,
            static_cast<std::uint8_t>(internal_port >> 8),
            static_cast<std::uint8_t>(internal_port),
            static_cast<std::uint8_t>(suggested_port >> 8),
            static_cast<std::uint8_t>(suggested_port),
            static_cast<std::uint8_t>(lifetime >> 24),
            static_cast<std::uint8_t>(lifetime >> 16),
            static_cast<std::uint8_t>(lifetime >> 8),
            static_cast<std::uint8_t>(lifetime)};
}

std::optional<std::uint16_t> check_natpmp_answer(std::span<const std::uint8_t> answer, std::uint16_t internal_port,
                                                 std::uint32_t requested_lifetime) {
    // This exact length keeps every fixed offset read below within bounds.
    if (answer.size() != 16) return std::nullopt;
    // An answer carries the request's opcode plus 128, hence 130; a result code other than 0 is a
    // refusal.
    if (answer[0] != 0 || answer[1] != 130 || be16(answer, 2) != 0) return std::nullopt;
    // The router repeats the internal port, so an answer about another port's mapping is not taken
    // for this one.
    if (be16(answer, 8) != internal_port) return std::nullopt;
    // A removal's answer may carry any lifetime and port; a mapping needs both.
    if (requested_lifetime != 0 && be32(answer, 12) < natpmp_least_lifetime) return std::nullopt;
    if (requested_lifetime != 0 && be16(answer, 10) == 0) return std::nullopt;
    return be16(answer, 10);
}

asio::awaitable<Result<std::uint16_t>> natpmp_exchange_body(udp::endpoint router, std::uint16_t internal_port, std::uint16_t suggested_port,
                                                       std::uint32_t lifetime) {
    udp::socket socket(co_await asio::this_coro::executor);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    if (!error) socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), error);
    // Connected, so that only the router's datagrams arrive.
    if (!error) socket.connect(router, error);
    if (error) co_return fail("NAT-PMP unavailable.");
    const auto request = build_natpmp_request(internal_port, suggested_port, lifetime);
    std::array<std::uint8_t, natpmp_receive_buffer> buffer{};
    for (int attempt = 0; attempt < natpmp_attempts; ++attempt) {
        const auto [send_error, sent] = co_await socket.async_send(asio::buffer(request), asio::as_tuple(asio::use_awaitable));
        // A failed send gives up at once; the second attempt is only for a missing or unacceptable
        // answer.
        if (send_error || sent != request.size()) co_return fail("NAT-PMP unavailable.");
        const auto size = co_await receive_one(socket, buffer);
        if (!size) continue;
        // Tests whether a port is present, not its value, so a removal answered with port 0 still
        // counts as success.
        if (const auto port = check_natpmp_answer(std::span(buffer.data(), *size), internal_port, lifetime)) co_return *port;
    }
    co_return fail("Router did not accept NAT-PMP.");
}

asio::awaitable<Result<std::uint16_t>> natpmp_map_port(asio::ip::address_v4 gateway, std::uint16_t internal_port, std::uint16_t suggested_port,
                                                       std::uint32_t lifetime) {
    if (!is_private_router_address(gateway)) co_return fail("No supported local gateway.");
    co_return co_await natpmp_exchange(udp::endpoint(gateway, natpmp_router_port), internal_port, suggested_port, lifetime);
}

// The coroutine keeps only a reference, so the mapping must stay alive until the awaited removal
// has finished.
asio::awaitable<void> delete_port_mapping(const RouterMapping& mapping) {
    if (const auto* natpmp = std::get_if<NatPmpMapping>(&mapping)) {
        (void)co_await natpmp_map_port(natpmp->gateway, natpmp->internal_port, natpmp->external_port, 0);
        co_return;
    }
    const auto& upnp = std::get<UpnpMapping>(mapping);
    (void)co_await upnp_soap_call(upnp.control_url, upnp.service_type, "DeletePortMapping", port_entry_arguments(upnp.external_port));
}

asio::awaitable<Result<std::uint16_t>> natpmp_exchange(udp::endpoint router, std::uint16_t internal_port, std::uint16_t suggested_port,
                                                       std::uint32_t lifetime) {
    co_return co_await on_own_strand(natpmp_exchange_body(router, internal_port, suggested_port, lifetime));
}

}  // namespace ruvo::hosting::network

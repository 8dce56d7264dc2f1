/*
 * Checks from this PC that the public name leads to the expected direct listener. It first sends
 * one DNS query to the given name server and accepts a reply of one exact shape, then connects to
 * the address from that reply and asks for a Minecraft status whose description must repeat the
 * challenge. The address verified in the first step is the one connected to, with no second
 * lookup. The two public coroutines that use `||` run their bodies on their own strands, and one
 * time limit spans both steps.
 */
#include "hosting/network/own_strand.hpp"
#include "hosting/network/reachability_probe.hpp"

#include <array>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "core/random.hpp"
#include "hosting/network/direct_listener.hpp"
#include "relay/minecraft_handshake.hpp"
#include "relay/relay_config.hpp"

namespace ruvo::hosting::network {
namespace {

namespace asio = boost::asio;
using asio::ip::address_v4;
using asio::ip::tcp;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

// Covers DNS and gateway together. The wait for a DNS reply may use up to 2 of these 5 seconds,
// which leaves about 3 for the connection.
constexpr std::chrono::seconds probe_limit{5};
constexpr std::chrono::seconds dns_wait{2};
constexpr std::size_t dns_header_bytes = 12;
const char* const unreachable_text = "The public gateway cannot be reached from this PC.";

// High byte first: 0x84, 0x00 gives 0x8400. There is no bounds check, so callers must make sure at
// + 1 is inside the span.
std::uint16_t read_be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

bool public_answer(address_v4 address, address_v4 name_server) {
    const auto b = address.to_bytes();
    if (b[0] == 10 || b[0] == 127 || (b[0] == 169 && b[1] == 254) || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168)) {
        return false;
    }
    if (b[0] >= 224 || address.is_unspecified()) return false;
    return address != name_server;
}

bool is_hex_challenge(std::string_view challenge) {
    return challenge.size() == 32 && std::ranges::all_of(challenge, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Builds two packets in one buffer: a handshake and the empty status request. The body is
// assembled first because its length goes in front as a VarInt. The port is big-endian, so 25567
// becomes 0x63 0xDF, and the 0x01 after it asks for the status state.
std::vector<std::uint8_t> status_request(std::string_view challenge, std::uint16_t port) {
    std::vector<std::uint8_t> body{0x00};
    write_varint(body, 47);
    const auto name = probe_host_name(challenge);
    write_varint(body, static_cast<std::uint32_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(static_cast<std::uint8_t>(port >> 8));
    body.push_back(static_cast<std::uint8_t>(port));
    body.push_back(0x01);
    std::vector<std::uint8_t> bytes;
    write_varint(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The second packet: length 1, then packet id 0 with no content.
    bytes.push_back(0x01);
    bytes.push_back(0x00);
    return bytes;
}

// The response length, a byte at a time; nothing read at all is told apart from a bad VarInt.
asio::awaitable<Result<std::uint32_t>> read_reply_length(tcp::socket& gateway) {
    std::uint32_t value = 0;
    for (int index = 0; index < 5; ++index) {
        std::uint8_t byte = 0;
        const auto [error, size] = co_await asio::async_read(gateway, asio::buffer(&byte, 1), asio::as_tuple(asio::use_awaitable));
        if (error || size != 1) co_return fail("The public gateway did not answer.");
        // The fifth byte is shifted by 28, so only four of its bits fit in 32. Refusing 16 and
        // above also refuses a continuation bit here.
        if (index == 4 && byte >= 16) co_return fail("Invalid gateway reply.");
        // Seven bits per byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
        value |= std::uint32_t{byte & 0x7fu} << (7 * index);
        if ((byte & 0x80) == 0) {
            // Three bytes are the least that hold a packet id, a text length and one byte of text.
            // The upper bound limits the buffer that gateway_identity_check allocates from this
            // number.
            if (value < 3 || value > max_gateway_reply) co_return fail("Invalid gateway reply.");
            co_return value;
        }
    }
    co_return fail("Invalid gateway reply.");
}

// Host and challenge are taken by value so that the views passed on point into this coroutine's
// frame, which outlives both awaited steps. The challenge is checked before a connection is
// opened.
asio::awaitable<Result<void>> both_steps(std::string host, std::string challenge, std::uint16_t port, std::optional<udp::endpoint> name_server) {
    const auto address = co_await direct_dns_check(host, name_server);
    if (!address) co_return fail(address.error());
    if (!is_hex_challenge(challenge)) co_return fail("Invalid gateway challenge.");
    co_return co_await gateway_identity_check(tcp::endpoint(*address, port), challenge, port);
}

}  // namespace

Result<std::vector<std::uint8_t>> build_dns_query(std::string_view host, std::uint16_t id) {
    // The host must already be in normalized form; a name that normalizing would change is
    // refused, not corrected.
    const auto canonical = relay::normalize_server_subdomain(host);
    if (!canonical || *canonical != host) return fail("Invalid public hostname.");
    // The header holds the id, flags of 0 and a question count of 1. Zero flags mean recursion is
    // not requested, so the server has to answer from its own data.
    std::vector<std::uint8_t> query{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    // Writes each label behind its length: "ab.cd" becomes 2 a b 2 c d, and the zero after the
    // loop ends the name. The `<=` gives an empty host or a trailing dot one more pass, where the
    // empty label is refused.
    for (std::size_t at = 0; at <= host.size();) {
        const auto dot = std::min(host.find('.', at), host.size());
        const auto label = host.substr(at, dot - at);
        if (label.empty() || label.size() > 63) return fail("Invalid public hostname.");
        query.push_back(static_cast<std::uint8_t>(label.size()));
        query.insert(query.end(), label.begin(), label.end());
        at = dot + 1;
    }
    query.push_back(0);
    // Type 1 and class 1: an IPv4 address record on the internet class.
    query.insert(query.end(), {0, 1, 0, 1});
    return query;
}

// Accepts one exact reply layout instead of parsing DNS in general. For "ab.cd" the name takes 7
// bytes, so the query has 12 + 7 + 4 = 23 and the reply must have 2 * 23 - 2 = 44. This size test
// comes first because it keeps the later subspans and reads in bounds.
std::optional<address_v4> check_dns_reply(std::span<const std::uint8_t> query, std::span<const std::uint8_t> reply, address_v4 name_server) {
    const auto q = query.size();
    // The answer repeats the question's name in full (no pointer): 12 + question + name + 14.
    if (q <= 16 || reply.size() < q || reply.size() != 2 * q - 2) return std::nullopt;
    // The id must match the query. 0x8400 is a response with the authoritative bit and nothing
    // else set, so truncated replies and error codes fail here.
    if (read_be16(reply, 0) != read_be16(query, 0) || read_be16(reply, 2) != 0x8400) return std::nullopt;
    if (read_be16(reply, 4) != 1 || read_be16(reply, 6) != 1 || read_be16(reply, 8) != 0 || read_be16(reply, 10) != 0) return std::nullopt;
    const auto question = query.subspan(dns_header_bytes);
    if (!std::ranges::equal(reply.subspan(dns_header_bytes, question.size()), question)) return std::nullopt;
    const auto name = question.first(question.size() - 4);
    const auto answer = reply.subspan(q);
    if (!std::ranges::equal(answer.first(name.size()), name)) return std::nullopt;
    const auto fields = answer.subspan(name.size());  // type, class, ttl, length, address: 14 bytes
    // Offsets in the answer's tail: type at 0, class at 2, TTL at 4, length at 8, address at 10.
    // The TTL is not examined.
    if (read_be16(fields, 0) != 1 || read_be16(fields, 2) != 1 || read_be16(fields, 8) != 4) return std::nullopt;
    const address_v4 address(address_v4::bytes_type{fields[10], fields[11], fields[12], fields[13]});
    if (!public_answer(address, name_server)) return std::nullopt;
    return address;
}

// `packet` starts at the packet id, without the outer length that read_reply_length consumed. The
// text length must reach exactly to the end, so trailing bytes are refused.
bool check_gateway_status_reply(std::span<const std::uint8_t> packet, std::string_view challenge) {
    if (packet.size() < 2 || packet[0] != 0x00) return false;
    std::size_t position = 1;
    const auto length = relay::read_varint(packet, position);
    if (!length || packet.size() != position + *length) return false;
    // The final `false` turns exceptions off: malformed JSON comes back as a discarded value,
    // tested on the next line.
    const auto status = nlohmann::json::parse(packet.begin() + static_cast<std::ptrdiff_t>(position), packet.end(), nullptr, false);
    if (status.is_discarded() || !status.is_object()) return false;
    const auto description = status.find("description");
    if (description == status.end() || !description->is_object()) return false;
    const auto text = description->find("text");
    return text != description->end() && text->is_string() && text->get_ref<const std::string&>() == challenge;
}

asio::awaitable<Result<address_v4>> direct_dns_check_body(std::string_view host, std::optional<udp::endpoint> name_server) {
    const auto token = core::random_hex_token();
    // The first four hex digits become the 16-bit query id: "1f2a" gives 0x1F2A, or 7978. A fresh
    // id per query lets check_dns_reply refuse a reply to another one.
    const auto id = static_cast<std::uint16_t>(std::stoul(token.substr(0, 4), nullptr, 16));
    const auto query = build_dns_query(host, id);
    if (!query) co_return fail(query.error());
    if (!name_server) co_return fail("DNS check unavailable.");
    const auto executor = co_await asio::this_coro::executor;
    udp::socket socket(executor);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    if (!error) socket.bind(udp::endpoint(address_v4::any(), 0), error);
    // A connected UDP socket receives only datagrams from this address and port, so replies from
    // other senders are not delivered.
    if (!error) socket.connect(*name_server, error);
    if (error) co_return fail("DNS check unavailable.");
    const auto [send_error, sent] = co_await socket.async_send(asio::buffer(*query), asio::as_tuple(asio::use_awaitable));
    if (send_error || sent != query->size()) co_return fail("DNS check failed.");
    std::array<std::uint8_t, dns_reply_buffer> reply{};
    asio::steady_timer timer(executor, dns_wait);
    auto received = co_await (socket.async_receive(asio::buffer(reply), asio::as_tuple(asio::use_awaitable)) ||
                              timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (received.index() != 0) co_return fail("DNS check timed out.");
    const auto [receive_error, size] = std::get<0>(received);
    if (receive_error) co_return fail("DNS check failed.");
    // A completely filled buffer may hold a datagram that was cut off, so it is refused even if
    // the length happens to fit.
    if (size >= dns_reply_buffer) co_return fail("Invalid DNS reply.");
    const auto address = check_dns_reply(*query, std::span(reply.data(), size), name_server->address().to_v4());
    if (!address) co_return fail("The direct DNS address could not be verified.");
    co_return *address;
}

// Sets no time limit of its own: a gateway that accepts and then stays silent is ended by the
// limit in dns_and_gateway_probe_body. A caller that awaits this directly needs its own limit.
// `challenge` is a view and must stay valid until the coroutine ends.
asio::awaitable<Result<void>> gateway_identity_check(tcp::endpoint gateway, std::string_view challenge, std::uint16_t port) {
    tcp::socket socket(co_await asio::this_coro::executor);
    const auto [connect_error] = co_await socket.async_connect(gateway, asio::as_tuple(asio::use_awaitable));
    if (connect_error) co_return fail(unreachable_text);
    const auto request = status_request(challenge, port);
    const auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(request), asio::as_tuple(asio::use_awaitable));
    if (write_error || written == 0) co_return fail("The gateway check failed.");
    const auto length = co_await read_reply_length(socket);
    if (!length) co_return fail(length.error());
    std::vector<std::uint8_t> packet(*length);
    const auto [read_error, read] = co_await asio::async_read(socket, asio::buffer(packet), asio::as_tuple(asio::use_awaitable));
    if (read_error || read != packet.size()) co_return fail("The gateway check failed.");
    if (!check_gateway_status_reply(packet, challenge)) co_return fail("The gateway identity did not match.");
    co_return Result<void>{};
}

asio::awaitable<Result<void>> dns_and_gateway_probe_body(std::string host, std::string challenge, std::uint16_t port,
                                                         std::optional<udp::endpoint> name_server) {
    asio::steady_timer limit(co_await asio::this_coro::executor, probe_limit);
    auto outcome = co_await (both_steps(std::move(host), std::move(challenge), port, name_server) ||
                             limit.async_wait(asio::as_tuple(asio::use_awaitable)));
    // The timer won. The player sees the gateway text even if the time ran out during the DNS
    // step.
    if (outcome.index() != 0) co_return fail(unreachable_text);
    co_return std::move(std::get<0>(outcome));
}

// Takes its own strand because it can also be awaited outside the full probe, and its body races
// the receive against a timer. The storage behind `host` must outlive the await.
asio::awaitable<Result<address_v4>> direct_dns_check(std::string_view host, std::optional<udp::endpoint> name_server) {
    co_return co_await on_own_strand(direct_dns_check_body(host, name_server));
}

asio::awaitable<Result<void>> dns_and_gateway_probe(std::string host, std::string challenge, std::uint16_t port,
                                                    std::optional<udp::endpoint> name_server) {
    co_return co_await on_own_strand(dns_and_gateway_probe_body(std::move(host), std::move(challenge), port, name_server));
}

}  // namespace ruvo::hosting::network

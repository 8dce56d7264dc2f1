// What a relay or the address service sends over the WebSocket once the handshake is done:
// frames of any opcode, masking, length form and fragmentation, then the end of the stream.
// The relay's connection reads them with its own limits (or the address service's smaller
// ones, by the first byte): the first message as a control text, the rest as frames. No
// message passes its limit, no control reads from a text that is not UTF-8, and nothing follows
// the end or an error.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>

#include "core/text/utf8.hpp"
#include "fuzz_support.hpp"
#include "relay/relay_connection_impl.hpp"
#include "relay/relay_protocol.hpp"

namespace asio = boost::asio;
namespace relay = ruvo::relay;
namespace websocket = boost::beast::websocket;
using ruvo::fuzz::require;

namespace {

// The in-memory stream with the close the connection calls on its lowest layer.
struct MemoryStream : boost::beast::test::stream {
    using boost::beast::test::stream::stream;
    using boost::beast::test::stream::close;
    void close(boost::system::error_code& error) {
        close();
        error = {};
    }
};

// The WebSocket's closing handshake ends the stream below it as it ends the memory stream.
template <class Handler>
void async_teardown(boost::beast::role_type role, MemoryStream& stream, Handler&& handler) {
    boost::beast::test::async_teardown(role, static_cast<boost::beast::test::stream&>(stream),
                                       std::forward<Handler>(handler));
}

using MemoryConnection = relay::BeastConnection<MemoryStream>;

constexpr std::size_t max_frames_read = 64;

// The client's handshake against a server on the other end of the memory stream.
bool open(asio::io_context& io, MemoryConnection& client, websocket::stream<MemoryStream>& server) {
    client.ws.next_layer().connect(server.next_layer());
    bool accepted = false, opened = false;
    server.async_accept([&](boost::system::error_code error) { accepted = !error; });
    client.ws.async_handshake("relay.test", "/", [&](boost::system::error_code error) { opened = !error; });
    io.run();
    io.restart();
    return accepted && opened;
}

// The end or an error has been taken from the connection: it would wait for good now.
bool told_its_end(const MemoryConnection& client) { return client.finished && client.queued == 0; }

asio::awaitable<void> read_all(relay::RelayConnection& connection, const MemoryConnection& client,
                               std::size_t limit) {
    const auto control = co_await relay::receive_relay_control(connection, std::chrono::seconds(30));
    (void)control;
    bool over = false;
    for (std::size_t i = 0; i < max_frames_read && !told_its_end(client); ++i) {
        const auto frame = co_await connection.next_frame();
        if (!frame) break;
        using Kind = relay::RelayFrame::Kind;
        require(!over, "nothing after the end or an error");
        if (frame->kind == Kind::end || frame->kind == Kind::error) {
            over = true;
            // The end is told once; asking again would wait for good.
            break;
        }
        if (frame->kind == Kind::text || frame->kind == Kind::binary) {
            require(frame->bytes.size() <= limit, "a message within its limit");
        }
        // The WebSocket layer lets an empty last fragment end a text in the middle of a character;
        // what reads a text as a message must refuse such a text.
        if (frame->kind == Kind::text && !ruvo::core::is_valid_utf8(frame->bytes)) {
            require(!relay::read_relay_control(frame->bytes), "a control text is UTF-8");
        }
        if (frame->kind == Kind::ping || frame->kind == Kind::pong || frame->kind == Kind::close) {
            require(frame->bytes.size() <= 125, "a control frame's payload is short");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    relay::RelayWsLimits limits;
    if (data[0] % 2 == 1) limits = relay::RelayWsLimits{.max_message = 4096, .max_frame = 4096, .read_buffer = 4096};
    asio::io_context io;
    const asio::any_io_executor executor = io.get_executor();
    auto client = std::make_shared<MemoryConnection>(executor);
    client->configure(limits);
    websocket::stream<MemoryStream> server(executor);
    if (!open(io, *client, server)) ruvo::fuzz::broken("the handshake in memory");
    client->ws.next_layer().append(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    client->ws.next_layer().close_remote();
    relay::RelayConnection connection(client);
    asio::co_spawn(io, read_all(connection, *client, limits.max_message), asio::detached);
    io.run();
    return 0;
}

/*
 * Runs a scripted WebSocket relay on loopback, plus a plain TCP port whose connections are
 * tunnelled to the agent under test. The first text of a WebSocket decides its role: the exact
 * register text makes it the control connection, the exact data text with an id the fake expects
 * makes it one stream, and other texts get a close frame. An expected id comes from a TCP player,
 * request_stream or pair_data, and that origin decides what the stream is joined to. Sockets and
 * coroutines run on one thread; the test's calls reach it through asio::post, and results come
 * back through fields under one mutex.
 */
#include "support/fake_relay.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/random.hpp"
#include "support/test_ca.hpp"

namespace ruvo::test {
// Named, not anonymous: the fake's coroutines keep these types in their frames.
namespace fake_relay_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using boost::system::error_code;
// Makes each operation return its error as the first tuple element instead of throwing, so a
// closed connection ends a loop by a plain check.
const auto as_tuple_awaitable = asio::as_tuple(asio::use_awaitable);

struct Outgoing {
    enum class Kind { text, binary, ping, close };
    Kind kind = Kind::text;
    std::string bytes;
};

// The server's side of one WebSocket, plain or TLS.
class WsPeer : public std::enable_shared_from_this<WsPeer> {
public:
    // Peers are held as shared_ptr because coroutines, the queue's drain and the maps in Impl each
    // keep one alive for their own span.
    virtual ~WsPeer() = default;
    virtual asio::awaitable<error_code> accept() = 0;
    // The next message: its error, and whether it was text.
    virtual asio::awaitable<std::pair<error_code, bool>> read(beast::flat_buffer& buffer) = 0;
    // Writes at once, past the queue. The item is taken by reference and its bytes are not copied,
    // so the caller keeps it alive until the await returns.
    virtual asio::awaitable<error_code> write_now(const Outgoing& item) = 0;
    virtual void on_control(std::function<void(websocket::frame_type)> callback) = 0;
    virtual void close_socket() = 0;

    // Queued, for scripted sends from the test; one write at a time.
    void send(Outgoing item) {
        // The queue has no lock, so this runs on the fake's thread only; calls from the test are
        // posted there first. If a drain is already running, its loop picks the new item up, which
        // keeps the order and starts no second write.
        queue_.push_back(std::move(item));
        if (writing_) return;
        writing_ = true;
        asio::co_spawn(executor_, drain(shared_from_this()), asio::detached);
    }

protected:
    explicit WsPeer(asio::any_io_executor executor) : executor_(std::move(executor)) {}

private:
    // Static with its own shared_ptr, so the peer outlives the queue even when nobody else holds
    // it. Write errors are dropped: on a dead connection the remaining items each fail in turn and
    // the queue still empties.
    static asio::awaitable<void> drain(std::shared_ptr<WsPeer> self) {
        while (!self->queue_.empty()) {
            // Moved out before the pop, since write_now keeps a reference across its suspension
            // while send may add to the queue.
            const Outgoing item = std::move(self->queue_.front());
            self->queue_.pop_front();
            (void)co_await self->write_now(item);
        }
        self->writing_ = false;
    }

    asio::any_io_executor executor_;
    std::deque<Outgoing> queue_;
    bool writing_ = false;
};

// Next is the layer under the WebSocket: a tcp::socket for ws, an ssl::stream over one for wss.
// The extra constructor arguments go to that layer, which is how the TLS context gets in.
template <class Next>
class ServerWs final : public WsPeer {
public:
    template <class... Args>
    explicit ServerWs(tcp::socket socket, Args&... args) : WsPeer(socket.get_executor()), ws_(std::move(socket), args...) {
        // A message above 1 MiB (1 << 20 bytes) makes the read fail, which the callers treat as
        // the end of the connection.
        ws_.read_message_max(1 << 20);
        // One write stays one frame on the wire; otherwise Beast could split a large message into
        // several.
        ws_.auto_fragment(false);
    }

    asio::awaitable<error_code> accept() override {
        // A TLS handshake has to be complete before the HTTP upgrade can be read; the plain socket
        // has no such step. Any request path is accepted.
        if constexpr (!std::is_same_v<Next, tcp::socket>) {
            auto [error] = co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::server, as_tuple_awaitable);
            if (error) co_return error;
        }
        auto [error] = co_await ws_.async_accept(as_tuple_awaitable);
        co_return error;
    }

    asio::awaitable<std::pair<error_code, bool>> read(beast::flat_buffer& buffer) override {
        auto [error, size] = co_await ws_.async_read(buffer, as_tuple_awaitable);
        (void)size;
        // got_text describes the message just read, so it is taken here, before another read can
        // change it. The read appends to the buffer, which is why looping callers clear it first.
        co_return std::pair{error, ws_.got_text()};
    }

    asio::awaitable<error_code> write_now(const Outgoing& item) override {
        using Kind = Outgoing::Kind;
        if (item.kind == Kind::ping) {
            const websocket::ping_data empty;
            auto [error] = co_await ws_.async_ping(empty, as_tuple_awaitable);
            co_return error;
        }
        if (item.kind == Kind::close) {
            auto [error] = co_await ws_.async_close(websocket::close_code::normal, as_tuple_awaitable);
            co_return error;
        }
        // The text or binary setting sticks to the stream, so it is set again for each message.
        ws_.binary(item.kind == Kind::binary);
        auto [error, size] = co_await ws_.async_write(asio::buffer(item.bytes), as_tuple_awaitable);
        (void)size;
        co_return error;
    }

    void on_control(std::function<void(websocket::frame_type)> callback) override {
        ws_.control_callback([callback = std::move(callback)](websocket::frame_type kind, beast::string_view) { callback(kind); });
    }

    void close_socket() override {
        error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
    }

private:
    websocket::stream<Next> ws_;
};

// What one player connection did: the bytes it sent, recorded up to a limit, and the size of each
// message the agent sent back to it.
struct PlayerRecord {
    std::string sent;
    std::vector<std::size_t> frame_sizes;
};

// Size of the read buffer for a player's bytes, and so the largest message the fake makes out of
// them.
constexpr std::size_t relay_frame_limit = 16384;

// Named: g++ 12 may destroy a braced temporary in a co_await expression twice.
const Outgoing close_frame{Outgoing::Kind::close, {}};

// Recording the whole of a bulk transfer would only cost memory.
constexpr std::size_t recorded_player_bytes = 8 << 20;

}  // namespace fake_relay_detail

using namespace fake_relay_detail;

// State in two groups: the fields under the mutex are shared with the test's thread, while the
// peers and id maps below them are touched on the fake's thread alone and need no lock.
struct FakeRelay::Impl {
    explicit Impl(Options given) : options(std::move(given)) {}

    Options options;
    asio::io_context io;
    // Port 0 lets the system choose a free port. Both acceptors listen as soon as Impl exists, so
    // the ports are known before the thread starts.
    tcp::acceptor relay_acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    tcp::acceptor player_acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::unique_ptr<asio::ssl::context> tls;
    std::thread thread;

    // Read by the test's thread.
    mutable std::mutex mutex;
    std::size_t connections = 0;
    std::vector<std::string> first_texts;
    bool registered = false;
    std::size_t control_pings = 0;
    std::size_t control_pongs = 0;
    bool control_close_frame = false;
    bool control_ended = false;
    std::size_t data_connections = 0;
    std::vector<PlayerRecord> players;
    std::map<std::string, std::shared_ptr<DataLink>> links;

    // The fake's thread only.
    std::shared_ptr<WsPeer> control;
    std::map<std::string, std::pair<std::size_t, std::shared_ptr<tcp::socket>>> waiting_players;
    std::set<std::string> requested;
    std::map<std::string, std::shared_ptr<WsPeer>> pairs;  // an empty peer: none arrived yet

    // Runs the callable under the mutex and returns its result by value, so callers get a copy
    // made while the lock was held. The mutex is not recursive: the callable must not call locked
    // again.
    template <class F>
    auto locked(F&& read) const {
        const std::lock_guard lock(mutex);
        return read();
    }

    // The ordered JSON keeps the keys as written here, because serve compares the whole text byte
    // for byte. A client that sends the same fields in another order or with spaces is refused.
    std::string register_text() const {
        return nlohmann::ordered_json{{"type", "register"}, {"version", 1}, {"host", options.host}, {"token", options.token}}.dump();
    }
    std::string data_text(const std::string& id) const {
        return nlohmann::ordered_json{{"type", "data"}, {"version", 1}, {"host", options.host}, {"token", options.token}, {"id", id}}
            .dump();
    }
    static std::string connect_text(const std::string& id) {
        return nlohmann::ordered_json{{"type", "connect"}, {"id", id}}.dump();
    }

    std::shared_ptr<WsPeer> make_peer(tcp::socket socket) {
        if (tls) return std::make_shared<ServerWs<asio::ssl::stream<tcp::socket>>>(std::move(socket), *tls);
        return std::make_shared<ServerWs<tcp::socket>>(std::move(socket));
    }

    // Queues the scripted reply and returns without waiting for it to be sent. It must run on the
    // fake's thread, as send does.
    void answer(WsPeer& peer, Answer how) {
        using Kind = Outgoing::Kind;
        switch (how) {
        case Answer::ready:
            peer.send({Kind::text, R"({"type":"ready"})"});
            break;
        case Answer::ping_then_ready:
            peer.send({Kind::ping, {}});
            peer.send({Kind::text, R"({"type":"ready"})"});
            break;
        case Answer::connect:
            // This id is not recorded anywhere, so a stream opened for it later gets a close
            // frame.
            peer.send({Kind::text, connect_text(fresh_id())});
            break;
        case Answer::close:
            peer.send({Kind::close, {}});
            break;
        case Answer::silence:
            break;
        case Answer::text:
            peer.send({Kind::text, options.answer_text});
            break;
        }
    }

    asio::awaitable<void> accept_relay() {
        for (;;) {
            auto [error, socket] = co_await relay_acceptor.async_accept(as_tuple_awaitable);
            if (error) co_return;
            // Counted at the TCP accept, so connections whose handshake fails are included.
            locked([&] { return ++connections; });
            asio::co_spawn(io, serve(make_peer(std::move(socket))), asio::detached);
        }
    }

    // Sorts a new connection by its first message. A failed handshake, a read error or a binary
    // first message just drops the peer, which closes the socket without a close frame.
    asio::awaitable<void> serve(std::shared_ptr<WsPeer> peer) {
        if (co_await peer->accept()) co_return;
        beast::flat_buffer buffer;
        auto [error, text] = co_await peer->read(buffer);
        if (error || !text) co_return;
        const std::string first = beast::buffers_to_string(buffer.data());
        // Recorded before any check, so the test also sees the texts that are refused.
        locked([&] {
            first_texts.push_back(first);
            return 0;
        });
        if (first == register_text()) co_return co_await serve_control(peer);
        std::string id;
        // Only the id is taken from the parsed text. Rebuilding the data text around it and
        // comparing then checks type, version, host and token in one step. Text that is not JSON
        // or has no string id leaves the id empty and ends in the close frame.
        try {
            id = nlohmann::json::parse(first).at("id").get<std::string>();
        } catch (const std::exception&) {
        }
        if (!id.empty() && first == data_text(id)) co_return co_await serve_data(peer, id);
        (void)co_await peer->write_now(close_frame);
    }

    asio::awaitable<void> serve_control(std::shared_ptr<WsPeer> peer) {
        // Set before the answer goes out, so the pong to a ping_then_ready is counted. Beast calls
        // this from within a read, so nothing is counted while nobody reads.
        peer->on_control([this](websocket::frame_type kind) {
            locked([&] {
                if (kind == websocket::frame_type::ping) ++control_pings;
                if (kind == websocket::frame_type::pong) ++control_pongs;
                if (kind == websocket::frame_type::close) control_close_frame = true;
                return 0;
            });
        });
        answer(*peer, options.register_answer);
        // A custom text counts as acceptance too. After connect, close or silence the connection
        // is only read until it ends, and neither `control` nor `registered` is set by it.
        const bool accepted = options.register_answer == Answer::ready || options.register_answer == Answer::ping_then_ready ||
                          options.register_answer == Answer::text;
    if (!accepted) {
            co_return co_await read_until_end(peer);
        }
        // A later registration replaces an earlier one here, and new players are then announced on
        // the newer connection.
        control = peer;
        locked([&] { return registered = true; });
        // Beast answers pings only while a read is running, so not reading leaves them unanswered
        // with the connection still open. control_ended is not set on this path.
        if (!options.answer_pings) co_return;  // held by `control`, never read again
        co_await read_until_end(peer);
        locked([&] { return control_ended = true; });
    }

    static asio::awaitable<void> read_until_end(std::shared_ptr<WsPeer> peer) {
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            auto [error, text] = co_await peer->read(buffer);
            (void)text;
            if (error) co_return;
        }
    }

    // Looks the id up among waiting players, then pairs, then requested streams. Each match is
    // used up, so an id serves one stream, or two for a pair.
    asio::awaitable<void> serve_data(std::shared_ptr<WsPeer> peer, std::string id) {
        locked([&] { return ++data_connections; });
        if (auto player = waiting_players.find(id); player != waiting_players.end()) {
            // Copies the index and the shared socket out of the map, since the erase on the next
            // line destroys the entry.
            auto [index, socket] = player->second;
            waiting_players.erase(player);
            answer(*peer, options.data_answer);
            co_return co_await pipe_player(peer, socket, index);
        }
        if (auto pair = pairs.find(id); pair != pairs.end()) {
            // The first stream of a pair gets no ready yet and is not read; the map entry is what
            // keeps it open.
            if (!pair->second) {
                pair->second = peer;
                co_return;  // held until the second one comes
            }
            auto first = pair->second;
            pairs.erase(pair);
            first->send({Outgoing::Kind::text, R"({"type":"ready"})"});
            peer->send({Outgoing::Kind::text, R"({"type":"ready"})"});
            // One coroutine per direction, so a quiet side does not block the other.
            asio::co_spawn(io, pipe_peers(first, peer), asio::detached);
            co_return co_await pipe_peers(peer, first);
        }
        // The erase is both test and use: it returns 1 for an id that request_stream gave out and
        // 0 for an unknown or already used one.
        if (requested.erase(id) == 1) co_return co_await serve_link(peer, id);
        (void)co_await peer->write_now(close_frame);  // an id the fake never gave
    }

    // Defined after Link, whose complete type it needs.
    asio::awaitable<void> serve_link(std::shared_ptr<WsPeer> peer, std::string id);

    asio::awaitable<void> pipe_peers(std::shared_ptr<WsPeer> from, std::shared_ptr<WsPeer> to) {
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            auto [error, text] = co_await from->read(buffer);
            if (error) break;
            // Each message keeps its kind, text or binary. The close after the loop goes through
            // the same queue, so it follows everything already forwarded.
            to->send({text ? Outgoing::Kind::text : Outgoing::Kind::binary, beast::buffers_to_string(buffer.data())});
        }
        to->send({Outgoing::Kind::close, {}});
    }

    // Carries the agent's messages to the player, while player_to_agent runs the other way on the
    // same socket. The payload of text messages is passed on like that of binary ones.
    asio::awaitable<void> pipe_player(std::shared_ptr<WsPeer> peer, std::shared_ptr<tcp::socket> player, std::size_t index) {
        asio::co_spawn(io, player_to_agent(peer, player, index), asio::detached);
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            auto [error, text] = co_await peer->read(buffer);
            if (error) break;
            const std::size_t size = buffer.size();
            locked([&] {
                // Players are looked up by index each time, because the vector may move its
                // elements when another player connects.
                players[index].frame_sizes.push_back(size);
                return 0;
            });
            auto [write_error, written] = co_await asio::async_write(*player, buffer.data(), as_tuple_awaitable);
            (void)written;
            if (write_error) break;
        }
        error_code ignored;
        // Closes the sending half only: the player sees the end of the stream, but bytes it still
        // sends can reach the agent.
        player->shutdown(tcp::socket::shutdown_send, ignored);
    }

    asio::awaitable<void> player_to_agent(std::shared_ptr<WsPeer> peer, std::shared_ptr<tcp::socket> player, std::size_t index) {
        std::vector<char> buffer(relay_frame_limit);  // the agent takes no larger message
        for (;;) {
            // Each read becomes one binary message of at most 16384 bytes, so 40000 bytes from a
            // player take at least three.
            auto [error, size] = co_await player->async_read_some(asio::buffer(buffer), as_tuple_awaitable);
            if (error) break;
            Outgoing item{Outgoing::Kind::binary, std::string(buffer.data(), size)};
            locked([&] {
                auto& sent = players[index].sent;
                // The limit is checked before the append, so the record can pass it by part of one
                // chunk. Later bytes are still forwarded, just not recorded.
                if (sent.size() < recorded_player_bytes) sent.append(item.bytes);
                return 0;
            });
            // Waiting for the write holds back the next read, so a fast player cannot pile up data
            // in memory.
            if (co_await peer->write_now(item)) break;
        }
        (void)co_await peer->write_now(close_frame);
    }

    asio::awaitable<void> accept_players() {
        for (;;) {
            auto [error, socket] = co_await player_acceptor.async_accept(as_tuple_awaitable);
            if (error) co_return;
            // Players are numbered from 0 in order of connection, and one that is dropped for want
            // of a control connection still takes a number.
            const std::size_t index = locked([&] {
                players.emplace_back();
                return players.size() - 1;
            });
            if (!control) continue;  // nobody to ask for a stream: the player is dropped
            const std::string id = fresh_id();
            // The socket waits here unread until the agent opens a stream with this id; serve_data
            // then takes it out.
            waiting_players.emplace(id, std::pair{index, std::make_shared<tcp::socket>(std::move(socket))});
            control->send({Outgoing::Kind::text, connect_text(id)});
        }
    }
};

namespace fake_relay_detail {

// The test's handle on a stream it asked for. Sends are posted to the fake's thread, and the
// results are read under the relay's mutex. It holds a plain reference to the relay, so it must
// not be used after the FakeRelay is gone.
class Link final : public FakeRelay::DataLink {
public:
    Link(FakeRelay::Impl& relay, std::shared_ptr<WsPeer> peer) : relay_(relay), peer_(std::move(peer)) {}

    void send_binary(std::string bytes) override { post({Outgoing::Kind::binary, std::move(bytes)}); }
    void send_text(std::string text) override { post({Outgoing::Kind::text, std::move(text)}); }
    void send_ping() override { post({Outgoing::Kind::ping, {}}); }
    void send_close() override { post({Outgoing::Kind::close, {}}); }

    std::vector<std::string> frames() const override {
        return relay_.locked([&] { return frames_; });
    }
    std::string received() const override {
        return relay_.locked([&] {
            std::string all;
            for (const auto& frame : frames_) all += frame;
            return all;
        });
    }
    // Counts the total over all binary messages, not one frame: after "ab" and "cde", a wait for 5
    // bytes succeeds.
    bool wait_received(std::size_t bytes, std::chrono::milliseconds limit) const override {
        return wait_until([&] { return received().size() >= bytes; }, limit);
    }
    bool got_close_frame() const override {
        return relay_.locked([&] { return close_frame_; });
    }
    bool wait_ended(std::chrono::milliseconds limit) const override {
        return wait_until([&] { return relay_.locked([&] { return ended_; }); }, limit);
    }

    asio::awaitable<void> serve() {
        peer_->on_control([this](websocket::frame_type kind) {
            if (kind == websocket::frame_type::close) relay_.locked([&] { return close_frame_ = true; });
        });
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            auto [error, text] = co_await peer_->read(buffer);
            if (error) break;
            // Text messages are read but not recorded, so frames() and received() show binary data
            // only.
            if (!text) relay_.locked([&] {
                frames_.push_back(beast::buffers_to_string(buffer.data()));
                return 0;
            });
        }
        relay_.locked([&] { return ended_ = true; });
    }

    const std::shared_ptr<WsPeer>& peer() const { return peer_; }

private:
    void post(Outgoing item) {
        // Captures the peer rather than the Link, so a posted send still works if the Link is
        // dropped first.
        asio::post(relay_.io, [peer = peer_, item = std::move(item)]() mutable { peer->send(std::move(item)); });
    }

    FakeRelay::Impl& relay_;
    std::shared_ptr<WsPeer> peer_;
    std::vector<std::string> frames_;
    bool close_frame_ = false;
    bool ended_ = false;
};

}  // namespace fake_relay_detail

asio::awaitable<void> FakeRelay::Impl::serve_link(std::shared_ptr<WsPeer> peer, std::string id) {
    auto link = std::make_shared<Link>(*this, peer);
    // Published before the answer is queued, so wait_data can return the link while the agent has
    // yet to see its ready.
    locked([&] { return links[id] = link; });
    answer(*peer, options.data_answer);
    // Without reading, the link in `links` keeps the connection open, but received() stays empty
    // and wait_ended runs to its limit.
    if (options.read_data) co_await link->serve();
}

FakeRelay::FakeRelay(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
    auto& impl = *impl_;
    if (impl.options.tls) {
        // The caller's CA if one is given, otherwise the one shared by the tests; the client has
        // to trust the same CA.
        const TestCa& ca = impl.options.ca != nullptr ? *impl.options.ca : TestCa::shared();
        const auto certificate = ca.issue(impl.options.certificate_hosts);
        impl.tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        impl.tls->use_certificate_chain(asio::buffer(certificate.certificate_pem));
        impl.tls->use_private_key(asio::buffer(certificate.private_key_pem), asio::ssl::context::pem);
    }
    asio::co_spawn(impl.io, impl.accept_relay(), asio::detached);
    asio::co_spawn(impl.io, impl.accept_players(), asio::detached);
    // Started last: the TLS context is set by then and is read without a lock, and the two accept
    // loops give run() work, without which it would return at once.
    impl.thread = std::thread([&impl] { impl.io.run(); });
}

FakeRelay::~FakeRelay() {
    // Stopping makes run() return even with connections open. The join has to come before impl_ is
    // freed, because the thread still uses it.
    impl_->io.stop();
    impl_->thread.join();
}

std::string FakeRelay::url() const {
    // Uses the first certificate host so that the client's host name check passes; with TLS the
    // list must not be empty. The client has to resolve that name to loopback.
    if (impl_->options.tls) return fmt::format("wss://{}:{}/tunnel", impl_->options.certificate_hosts.front(), port());
    return fmt::format("ws://127.0.0.1:{}/tunnel", port());
}

std::uint16_t FakeRelay::port() const { return impl_->relay_acceptor.local_endpoint().port(); }
std::uint16_t FakeRelay::player_port() const { return impl_->player_acceptor.local_endpoint().port(); }

std::size_t FakeRelay::connections() const {
    return impl_->locked([&] { return impl_->connections; });
}
std::vector<std::string> FakeRelay::first_texts() const {
    return impl_->locked([&] { return impl_->first_texts; });
}
bool FakeRelay::wait_registered(std::chrono::milliseconds limit) const {
    return wait_until([&] { return impl_->locked([&] { return impl_->registered; }); }, limit);
}

void FakeRelay::send_control_text(std::string text) {
    asio::post(impl_->io, [impl = impl_.get(), text = std::move(text)]() mutable {
        // Checked on the fake's thread, where `control` is set. Before a registration is accepted
        // the text is silently dropped, so wait for wait_registered first.
        if (impl->control) impl->control->send({Outgoing::Kind::text, std::move(text)});
    });
}
void FakeRelay::send_control_ping() {
    asio::post(impl_->io, [impl = impl_.get()] {
        if (impl->control) impl->control->send({Outgoing::Kind::ping, {}});
    });
}
void FakeRelay::close_control() {
    asio::post(impl_->io, [impl = impl_.get()] {
        if (impl->control) impl->control->send({Outgoing::Kind::close, {}});
    });
}
std::size_t FakeRelay::control_pings() const {
    return impl_->locked([&] { return impl_->control_pings; });
}
std::size_t FakeRelay::control_pongs() const {
    return impl_->locked([&] { return impl_->control_pongs; });
}
bool FakeRelay::wait_control_pings(std::size_t count, std::chrono::milliseconds limit) const {
    return wait_until([&] { return control_pings() >= count; }, limit);
}
bool FakeRelay::control_got_close_frame() const {
    return impl_->locked([&] { return impl_->control_close_frame; });
}
bool FakeRelay::wait_control_ended(std::chrono::milliseconds limit) const {
    return wait_until([&] { return impl_->locked([&] { return impl_->control_ended; }); }, limit);
}

std::string FakeRelay::request_stream() {
    std::string id = fresh_id();
    // The id is recorded and announced in one posted step, so the agent cannot come back with an
    // id the fake does not know yet. With no control connection the id is kept but nothing is
    // sent.
    asio::post(impl_->io, [impl = impl_.get(), id] {
        impl->requested.insert(id);
        if (impl->control) impl->control->send({Outgoing::Kind::text, Impl::connect_text(id)});
    });
    return id;
}

// Returns null when no stream with this id arrived within the limit. Only ids from request_stream
// get a link; those of players and pairs do not.
std::shared_ptr<FakeRelay::DataLink> FakeRelay::wait_data(const std::string& id, std::chrono::milliseconds limit) const {
    std::shared_ptr<DataLink> found;
    wait_until([&] {
        return impl_->locked([&] {
            const auto link = impl_->links.find(id);
            if (link != impl_->links.end()) found = link->second;
            return found != nullptr;
        });
    }, limit);
    return found;
}

std::size_t FakeRelay::data_connections() const {
    return impl_->locked([&] { return impl_->data_connections; });
}

void FakeRelay::pair_data(const std::string& id) {
    // Marks the id as a pair with no peer yet. Since this is posted, call it before giving the id
    // to the two clients; repeating it for a waiting id changes nothing.
    asio::post(impl_->io, [impl = impl_.get(), id] { impl->pairs.emplace(id, nullptr); });
}

std::size_t FakeRelay::players() const {
    return impl_->locked([&] { return impl_->players.size(); });
}
std::string FakeRelay::player_sent(std::size_t player) const {
    // An index no player has yet throws std::out_of_range, so wait for players() to reach it
    // first.
    return impl_->locked([&] { return impl_->players.at(player).sent; });
}
std::vector<std::size_t> FakeRelay::player_frame_sizes(std::size_t player) const {
    return impl_->locked([&] { return impl_->players.at(player).frame_sizes; });
}

std::string FakeRelay::fresh_id() { return core::random_hex_token(); }
std::string FakeRelay::register_text() const { return impl_->register_text(); }
std::string FakeRelay::data_text(const std::string& id) const { return impl_->data_text(id); }

}  // namespace ruvo::test

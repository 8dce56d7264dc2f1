/*
 * Runs a small WebSocket signaling service on loopback: a page logs in against a challenge, hosts
 * a room or joins one by its code, and its binary messages then go to the page on the other side.
 * One coroutine accepts connections and starts another per page, which reads messages and passes
 * them to `handle`; replies and forwarded bytes leave through the receiving page's own queue.
 * Peers and rooms belong to the fake's single thread and need no lock. The figures a test reads
 * are shared between threads, so they go through `locked`.
 */
#include "support/fake_signaling.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/random.hpp"

namespace ruvo::test {
// Named, not anonymous: the coroutines keep these types in their frames.
namespace fake_signaling_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using boost::system::error_code;
// Errors come back as the first tuple element instead of being thrown, so a dropped connection
// ends a coroutine by a plain return or break.
const auto signaling_as_tuple = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view signaling_path = "/play-together";

struct Frame {
    bool text = true;
    std::string bytes;
};

// One page's connection. Everything runs on the fake's one thread; writes go out one at a time
// from a queue, so forwarded messages keep their order.
struct Peer : std::enable_shared_from_this<Peer> {
    explicit Peer(tcp::socket socket) : ws(std::move(socket)) {
        // 8 MiB; a longer message fails the read, which ends that page's connection.
        ws.read_message_max(8 << 20);
        // Each message leaves as one frame, however large.
        ws.auto_fragment(false);
    }

    // Beast allows one async_write at a time on a stream. The first send starts `drain`; while
    // that runs, later ones just queue, and its loop picks them up.
    void send(Frame frame) {
        if (gone) return;
        queue.push_back(std::move(frame));
        if (writing) return;
        writing = true;
        // The shared pointer keeps the peer alive until the writes end, even when `serve` has
        // already returned. A Peer must therefore be owned by a shared_ptr.
        asio::co_spawn(ws.get_executor(), drain(shared_from_this()), asio::detached);
    }
    void send_json(const nlohmann::ordered_json& message) { send({true, message.dump()}); }

    static asio::awaitable<void> drain(std::shared_ptr<Peer> self) {
        while (!self->queue.empty()) {
            // Moved into the coroutine's frame, so the bytes stay put while the write is suspended
            // and `send` changes the queue.
            const Frame frame = std::move(self->queue.front());
            self->queue.pop_front();
            self->ws.text(frame.text);
            auto [error, size] = co_await self->ws.async_write(asio::buffer(frame.bytes), signaling_as_tuple);
            (void)size;
            if (error) break;
        }
        // Checked after the loop, so a close asked for during a write is still seen, and an error
        // message queued before it goes out first.
        if (self->close_after) {
            auto [ignored] = co_await self->ws.async_close(websocket::close_code::normal, signaling_as_tuple);
            (void)ignored;
        }
        self->writing = false;
    }

    // After what is queued.
    void close() {
        // A running `drain` finds the flag when its queue is empty. Otherwise a new one starts,
        // and with nothing queued goes straight to the close.
        close_after = true;
        if (writing) return;
        writing = true;
        asio::co_spawn(ws.get_executor(), drain(shared_from_this()), asio::detached);
    }

    websocket::stream<tcp::socket> ws;
    std::deque<Frame> queue;
    bool writing = false;
    bool close_after = false;
    bool gone = false;
    std::string challenge;
    std::string user;  // empty until admitted
    std::string code;  // the room it hosts or joined
    bool hosts = false;
};

// Weak, so a room does not keep a connection alive; a `lock()` that gives null means that side is
// gone or never came.
struct Room {
    std::weak_ptr<Peer> host;
    std::weak_ptr<Peer> guest;
};

std::string fresh_challenge() { return core::random_hex_token().substr(0, 32); }

// Eight of the letters and digits that cannot be mistaken for each other, in two groups.
std::string fresh_code() {
    constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const std::string hex = core::random_hex_token();
    std::string code;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == 4) code += '-';
        // Two hex digits make a byte, and 256 is a multiple of the alphabet's 32 characters, so no
        // character is favoured. For example 1f is 31 and gives '9', while 20 is 32 and wraps to
        // 'A'.
        code += alphabet[std::stoul(hex.substr(2 * i, 2), nullptr, 16) % alphabet.size()];
    }
    return code;
}

nlohmann::ordered_json error_message(std::string_view text) { return {{"type", "error"}, {"message", text}}; }

}  // namespace fake_signaling_detail

using namespace fake_signaling_detail;

struct FakeSignaling::Impl {
    explicit Impl(Verify given) : verify(std::move(given)) {}

    Verify verify;
    asio::io_context io;
    // Port 0 lets the system pick a free one. The acceptor listens as soon as it is constructed,
    // so `url()` is usable before the thread runs. It must stay declared after `io`, which it is
    // built on.
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::thread thread;

    mutable std::mutex mutex;  // the figures the test reads
    std::vector<std::string> admitted;
    std::size_t refused = 0;
    std::size_t pairings = 0;
    std::size_t forwarded_messages = 0;
    std::size_t forwarded_bytes = 0;

    std::map<std::string, Room> rooms;  // the fake's thread only

    // Returns by value, so a list is copied while the lock is still held. The mutex is not
    // recursive: `step` must not call `locked` again.
    template <class F>
    auto locked(F&& step) const {
        const std::lock_guard lock(mutex);
        return step();
    }

    asio::awaitable<void> accept_pages() {
        for (;;) {
            auto [error, socket] = co_await acceptor.async_accept(signaling_as_tuple);
            if (error) co_return;
            asio::co_spawn(io, serve(std::make_shared<Peer>(std::move(socket))), asio::detached);
        }
    }

    asio::awaitable<void> serve(std::shared_ptr<Peer> peer) {
        beast::flat_buffer buffer;
        http::request<http::string_body> upgrade;
        // The upgrade request is read by hand so that its path can be checked before the
        // handshake; with another path the connection is dropped without a reply.
        auto [read_error, read_size] = co_await http::async_read(peer->ws.next_layer(), buffer, upgrade, signaling_as_tuple);
        (void)read_size;
        if (read_error || upgrade.target() != signaling_path) co_return;
        auto [accept_error] = co_await peer->ws.async_accept(upgrade, signaling_as_tuple);
        if (accept_error) co_return;
        peer->challenge = fresh_challenge();
        peer->send_json({{"type", "challenge"}, {"challenge", peer->challenge}});
        for (;;) {
            // async_read appends to its buffer, so a fresh one keeps messages apart.
            beast::flat_buffer message;
            auto [error, size] = co_await peer->ws.async_read(message, signaling_as_tuple);
            (void)size;
            // The page's close frame arrives as an error too, so both endings reach `leave`.
            if (error) break;
            const bool text = peer->ws.got_text();
            handle(peer, text, beast::buffers_to_string(message.data()));
            if (peer->close_after) break;
        }
        leave(peer);
    }

    // Binary needs no login check: a page without a room has an empty code, for which `other`
    // finds nobody. Malformed JSON parses to a discarded value instead of throwing and ends up
    // with an empty type.
    void handle(const std::shared_ptr<Peer>& peer, bool text, std::string body) {
        if (!text) return forward(*peer, std::move(body));
        const auto message = nlohmann::json::parse(body, nullptr, false);
        const std::string type = message.is_object() ? message.value("type", "") : "";
        // Until a page is admitted, any text counts as its login, so a "host" sent too early is
        // refused and closed.
        if (peer->user.empty()) return login(*peer, message, type);
        // A page gets one room: once its code is set, a further "host" or "join" falls through to
        // the error below, and the connection stays open.
        if (type == "host" && peer->code.empty()) return host(peer);
        if (type == "join" && peer->code.empty() && message.contains("code") && message["code"].is_string()) {
            return join(peer, message["code"].get<std::string>());
        }
        peer->send_json(error_message("The Play together service did not understand the page."));
    }

    void login(Peer& peer, const nlohmann::json& message, const std::string& type) {
        const bool shaped = type == "login" && message.contains("username") && message["username"].is_string() &&
                            message.contains("server_id") && message["server_id"].is_string();
        // The shape is checked first, so `verify` is not called with missing fields. It runs on
        // the fake's thread, without the lock, and holds up the other pages until it returns.
        if (!shaped || !verify(message["username"], message["server_id"], peer.challenge)) {
            // Counted before the error is queued, so a test that has seen the message also finds
            // the count.
            locked([&] { ++refused; });
            peer.send_json(error_message("Your Minecraft session could not be confirmed. Sign in again and retry."));
            peer.close();
            return;
        }
        peer.user = message["username"].get<std::string>();
        locked([&] { admitted.push_back(peer.user); });
        peer.send_json({{"type", "welcome"}});
    }

    void host(const std::shared_ptr<Peer>& peer) {
        std::string code = fresh_code();
        while (rooms.contains(code)) code = fresh_code();
        rooms[code].host = peer;
        peer->code = code;
        peer->hosts = true;
        peer->send_json({{"type", "invite"}, {"code", code}});
    }

    void join(const std::shared_ptr<Peer>& peer, const std::string& code) {
        const auto room = rooms.find(code);
        const auto host_peer = room == rooms.end() ? nullptr : room->second.host.lock();
        // An unknown code and a host that is gone get the same answer. The page's own code stays
        // empty on failure, so it may try again.
        if (!host_peer) return peer->send_json(error_message("No game is waiting under that invite code."));
        if (room->second.guest.lock()) return peer->send_json(error_message("A friend is already playing in that world."));
        room->second.guest = peer;
        peer->code = code;
        locked([&] { ++pairings; });
        peer->send_json({{"type", "paired"}, {"peer", host_peer->user}});
        host_peer->send_json({{"type", "paired"}, {"peer", peer->user}});
    }

    std::shared_ptr<Peer> other(const Peer& peer) {
        const auto room = rooms.find(peer.code);
        if (room == rooms.end()) return nullptr;
        return (peer.hosts ? room->second.guest : room->second.host).lock();
    }

    void forward(const Peer& peer, std::string bytes) {
        const auto to = other(peer);
        if (!to) return;
        // Counted before the move below, which may leave `bytes` empty. Messages without a partner
        // are dropped uncounted.
        locked([&] {
            ++forwarded_messages;
            forwarded_bytes += bytes.size();
        });
        to->send({false, std::move(bytes)});
    }

    void leave(const std::shared_ptr<Peer>& peer) {
        if (!peer->close_after) peer->gone = true;  // a refusal still goes out before its close
        if (peer->code.empty()) return;
        // The partner is looked up through the room, so this must come before the room is erased
        // or its guest reset.
        if (const auto to = other(*peer)) to->send_json({{"type", "peer-left"}});
        const auto room = rooms.find(peer->code);
        if (room == rooms.end()) return;
        // When the host leaves, its code stops working. When the guest leaves, the room stays and
        // another page can join with the same code.
        if (peer->hosts) {
            rooms.erase(room);
        } else {
            room->second.guest.reset();
        }
    }

};

FakeSignaling::FakeSignaling(Verify verify) : impl_(std::make_unique<Impl>(std::move(verify))) {
    // Queued before the thread starts: `run()` returns at once when it has no work.
    asio::co_spawn(impl_->io, impl_->accept_pages(), asio::detached);
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

FakeSignaling::~FakeSignaling() {
    // `run()` returns without waiting for open connections. The thread uses a plain pointer to
    // `Impl`, so it must be joined before `impl_` is destroyed.
    impl_->io.stop();
    impl_->thread.join();
}

std::string FakeSignaling::url() const {
    return fmt::format("ws://127.0.0.1:{}{}", impl_->acceptor.local_endpoint().port(), signaling_path);
}

std::vector<std::string> FakeSignaling::admitted() const {
    return impl_->locked([&] { return impl_->admitted; });
}
std::size_t FakeSignaling::refused() const {
    return impl_->locked([&] { return impl_->refused; });
}
std::size_t FakeSignaling::pairings() const {
    return impl_->locked([&] { return impl_->pairings; });
}
bool FakeSignaling::wait_paired(std::size_t count, std::chrono::milliseconds limit) const {
    // `pairings` counts up and is not lowered when a page leaves, so `count` means pairings since
    // the start, not pairs now connected.
    return wait_until([&] { return pairings() >= count; }, limit);
}
std::size_t FakeSignaling::forwarded_messages() const {
    return impl_->locked([&] { return impl_->forwarded_messages; });
}
std::size_t FakeSignaling::forwarded_bytes() const {
    return impl_->locked([&] { return impl_->forwarded_bytes; });
}

}  // namespace ruvo::test

#include "hosting/network/own_strand.hpp"
#include "hosting/network/direct_listener.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "relay/minecraft_handshake.hpp"
#include "relay/relay_config.hpp"

namespace ruvo::hosting::network {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using std::chrono::milliseconds;

constexpr milliseconds listener_handshake_limit{3000};
constexpr milliseconds listener_status_limit{2000};
constexpr milliseconds listener_connect_limit{3000};
constexpr std::size_t listener_copy_buffer = 64 * 1024;

asio::awaitable<void> sleep_for(milliseconds limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// Gives its permit back when the connection ends, however it ends.
class Permit {
public:
    explicit Permit(std::shared_ptr<std::atomic<std::size_t>> taken) : taken_(std::move(taken)) {}
    Permit(Permit&& other) noexcept = default;
    Permit(const Permit&) = delete;
    ~Permit() {
        if (taken_) taken_->fetch_sub(1);
    }

    static std::optional<Permit> try_take(const std::shared_ptr<std::atomic<std::size_t>>& taken) {
        auto now = taken->load();
        while (now < direct_listener_permits) {
            if (taken->compare_exchange_weak(now, now + 1)) return Permit(taken);
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<std::atomic<std::size_t>> taken_;
};

asio::awaitable<void> answer_probe(tcp::socket& peer, const std::string& challenge) {
    std::array<std::uint8_t, 2> request{};
    auto read = co_await (asio::async_read(peer, asio::buffer(request), asio::as_tuple(asio::use_awaitable)) || sleep_for(listener_status_limit));
    if (read.index() != 0 || std::get<0>(std::get<0>(read))) co_return;
    if (request != std::array<std::uint8_t, 2>{0x01, 0x00}) co_return;
    const auto answer = probe_status_packet(challenge);
    const auto wrote = co_await (asio::async_write(peer, asio::buffer(answer), asio::as_tuple(asio::use_awaitable)) || sleep_for(listener_status_limit));
    if (wrote.index() != 0 || std::get<0>(std::get<0>(wrote))) co_return;
    // The ping that follows is not answered, but read and dropped after our end of stream: a
    // close with unread bytes sends a reset, which can reach the prober before our answer.
    boost::system::error_code ignored;
    peer.shutdown(tcp::socket::shutdown_send, ignored);
    std::array<std::uint8_t, 64> dropped{};
    const auto until = std::chrono::steady_clock::now() + listener_status_limit;
    for (auto left = listener_status_limit; left > milliseconds::zero();
         left = std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now())) {
        auto got = co_await (peer.async_read_some(asio::buffer(dropped), asio::as_tuple(asio::use_awaitable)) || sleep_for(left));
        if (got.index() != 0 || std::get<0>(std::get<0>(got))) break;
    }
}

// One direction until its end of stream, which is passed on; an error throws, ending the other.
asio::awaitable<void> copy_bytes(tcp::socket& from, tcp::socket& to) {
    std::vector<std::uint8_t> buffer(listener_copy_buffer);
    for (;;) {
        const auto [error, size] = co_await from.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
        if (error == asio::error::eof) break;
        if (error) throw boost::system::system_error(error);
        co_await asio::async_write(to, asio::buffer(buffer.data(), size), asio::use_awaitable);
    }
    boost::system::error_code ignored;
    to.shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> pipe_player(tcp::socket& player, const std::vector<std::uint8_t>& handshake, std::uint16_t server_port) {
    tcp::socket server(co_await asio::this_coro::executor);
    const tcp::endpoint local_server(asio::ip::address_v4::loopback(), server_port);
    auto connected = co_await (server.async_connect(local_server, asio::as_tuple(asio::use_awaitable)) || sleep_for(listener_connect_limit));
    if (connected.index() != 0 || std::get<0>(std::get<0>(connected))) co_return;
    const auto [write_error, written] = co_await asio::async_write(server, asio::buffer(handshake), asio::as_tuple(asio::use_awaitable));
    if (write_error || written != handshake.size()) co_return;
    try {
        co_await (copy_bytes(player, server) && copy_bytes(server, player));
    } catch (const boost::system::system_error&) {
        // Either direction failing ends both; the sockets close as the frame goes.
    }
}

asio::awaitable<void> serve_connection(tcp::socket peer, const DirectListenerSetup& setup) {
    auto handshake = co_await (relay::read_minecraft_handshake(peer) || sleep_for(listener_handshake_limit));
    if (handshake.index() != 0 || !std::get<0>(handshake)) co_return;
    const auto& read = *std::get<0>(handshake);
    if (read.host == probe_host_name(setup.challenge)) {
        co_await answer_probe(peer, setup.challenge);
    } else if (read.host == setup.host) {
        co_await pipe_player(peer, read.raw, setup.server_port);
    }
}

// Ends when the listener ends, which it does at the run's stop: the listener closes first, so a
// connection cut by the stop finds no new one let in after it.
asio::awaitable<void> direct_listener_connection(tcp::socket peer, Permit permit, std::shared_ptr<const DirectListenerSetup> setup,
                                                 core::StopReceiver listener_end) {
    (void)permit;
    co_await (serve_connection(std::move(peer), *setup) || listener_end.changed());
}

// A connection's own thread and context. A player's bytes hop between the two sockets many times
// a second; on the shared task workers every hop woke another thread, and the pipe carried about
// half of what it does on one thread. The thread holds the context and ends when the
// connection's task has, so nothing waits to join it.
void start_connection_thread(tcp::socket accepted, Permit permit, std::shared_ptr<const DirectListenerSetup> setup,
                             const core::StopReceiver& listener_end) {
    auto io = std::make_shared<asio::io_context>(1);
    boost::system::error_code error;
    const auto handle = accepted.release(error);
    if (error) return;  // the permit goes back; the socket was closed by the failed release
    tcp::socket peer(*io, tcp::v4(), handle);
    asio::co_spawn(*io, direct_listener_connection(std::move(peer), std::move(permit), std::move(setup), listener_end),
                   asio::detached);
    std::thread([io] { io->run(); }).detach();
}

}  // namespace

void write_varint(std::vector<std::uint8_t>& out, std::uint32_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

std::string probe_host_name(std::string_view challenge) {
    return "probe-" + std::string(challenge) + std::string(relay::play_domain_suffix);
}

std::vector<std::uint8_t> probe_status_packet(std::string_view challenge) {
    // nlohmann's objects keep their keys sorted, and dump() without indent is compact.
    const nlohmann::json status = {
        {"description", {{"text", challenge}}},
        {"players", {{"max", 0}, {"online", 0}}},
        {"version", {{"name", "RUVO"}, {"protocol", -1}}},
    };
    const auto text = status.dump();
    std::vector<std::uint8_t> body{0x00};
    write_varint(body, static_cast<std::uint32_t>(text.size()));
    body.insert(body.end(), text.begin(), text.end());
    std::vector<std::uint8_t> packet;
    write_varint(packet, static_cast<std::uint32_t>(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

asio::awaitable<void> run_direct_listener_body(tcp::acceptor listener, DirectListenerSetup setup, core::StopReceiver run_stop,
                                               core::StopReceiver own_stop) {
    const auto shared_setup = std::make_shared<const DirectListenerSetup>(std::move(setup));
    const auto taken = std::make_shared<std::atomic<std::size_t>>(0);
    // Raised when the loop ends, which ends every connection still running.
    auto [listener_end, listener_ended] = core::make_stop_signal();
    for (;;) {
        auto accepted = co_await (listener.async_accept(asio::as_tuple(asio::use_awaitable)) || run_stop.changed() || own_stop.changed());
        if (accepted.index() != 0) break;
        auto [error, peer] = std::move(std::get<0>(accepted));
        if (error) break;
        auto permit = Permit::try_take(taken);
        if (!permit) continue;  // the socket closes as it goes out of scope
        start_connection_thread(std::move(peer), std::move(*permit), shared_setup, listener_ended);
    }
    boost::system::error_code ignored;
    listener.close(ignored);
    listener_end.send(true);
}

asio::awaitable<void> run_direct_listener(tcp::acceptor listener, DirectListenerSetup setup, core::StopReceiver run_stop,
                                          core::StopReceiver own_stop) {
    co_return co_await on_own_strand(run_direct_listener_body(std::move(listener), std::move(setup), std::move(run_stop), std::move(own_stop)));
}

}  // namespace ruvo::hosting::network

// 1 GiB each way between a player and the local server through the direct listener (a
// 127.0.0.1 listener handed in, the player's handshake naming the shared host), beside the same
// bytes through socat as a plain TCP forwarder, in the same run; prints both throughputs and
// their ratio per direction.
// Usage: bench_direct_listener [MiB]   (socat on the PATH; 1024 MiB by default)

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "core/runtime_asio.hpp"
#include "core/stop_signal.hpp"
#include "hosting/network/direct_listener.hpp"
#include "support/peers/piped_child.hpp"
#include "support/runtime_task.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const std::string host = "bench.play.ruvohost.example";
constexpr std::size_t chunk = 64 * 1024;

// The game client's first packet, naming the shared host; the listener passes it on.
std::vector<std::uint8_t> handshake() {
    std::vector<std::uint8_t> body{0x00};
    ruvo::hosting::network::write_varint(body, 765);
    ruvo::hosting::network::write_varint(body, static_cast<std::uint32_t>(host.size()));
    body.insert(body.end(), host.begin(), host.end());
    body.insert(body.end(), {0x63, 0xdd, 0x02});
    std::vector<std::uint8_t> packet;
    ruvo::hosting::network::write_varint(packet, static_cast<std::uint32_t>(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// The local server: a connection that starts with 'U' is drained of `total` bytes, one that
// starts with 'D' is sent `total` bytes.
class LocalEnd {
public:
    explicit LocalEnd(std::size_t total) : total_(total), thread_([this] { serve(); }) {}
    ~LocalEnd() {
        stopping_ = true;
        boost::system::error_code ignored;
        tcp::socket wake(io_);
        wake.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    void serve() {
        for (;;) {
            tcp::socket socket(io_);
            acceptor_.accept(socket);
            if (stopping_) return;
            std::thread([this, socket = std::move(socket)]() mutable { exchange(socket); }).detach();
        }
    }
    void exchange(tcp::socket& socket) {
        boost::system::error_code error;
        std::vector<std::uint8_t> first(handshake().size());
        asio::read(socket, asio::buffer(first), error);
        std::array<char, 1> mode{};
        if (!error) asio::read(socket, asio::buffer(mode), error);
        if (error) return;
        std::vector<char> buffer(chunk, 'r');
        std::size_t done = 0;
        while (!error && done < total_) {
            done += mode[0] == 'U' ? socket.read_some(asio::buffer(buffer), error)
                                   : asio::write(socket, asio::buffer(buffer.data(), std::min(chunk, total_ - done)), error);
        }
        if (mode[0] == 'U') asio::write(socket, asio::buffer("k", 1), error);  // all arrived
        socket.shutdown(tcp::socket::shutdown_send, error);
        std::array<char, 64> rest{};
        while (!error) (void)socket.read_some(asio::buffer(rest), error);
    }

    std::size_t total_;
    std::atomic<bool> stopping_ = false;
    asio::io_context io_;
    tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::thread thread_;
};

// Seconds for `total` bytes from the player to the local server ('U') or back ('D').
double timed_transfer(std::uint16_t port, char mode, std::size_t total) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    socket.set_option(tcp::no_delay(true));
    const auto start = Clock::now();
    asio::write(socket, asio::buffer(handshake()));
    asio::write(socket, asio::buffer(&mode, 1));
    std::vector<char> buffer(chunk, 'p');
    std::size_t done = 0;
    boost::system::error_code error;
    if (mode == 'U') {
        while (done < total) done += asio::write(socket, asio::buffer(buffer.data(), std::min(chunk, total - done)));
        std::array<char, 1> ack{};
        asio::read(socket, asio::buffer(ack), error);
    } else {
        while (!error && done < total) done += socket.read_some(asio::buffer(buffer), error);
    }
    if (error || done < total) throw std::runtime_error(fmt::format("transfer ended early after {} bytes: {}", done, error.message()));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double best_of(int runs, std::uint16_t port, char mode, std::size_t total) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) best = std::min(best, timed_transfer(port, mode, total));
    return best;
}

std::uint16_t free_port() {
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 1024;
    const std::size_t total = mib << 20;
    constexpr int runs = 3;
    LocalEnd local(total);

    auto [stop, stopped] = ruvo::core::make_stop_signal();
    tcp::acceptor listener(ruvo::core::runtime_executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const auto listener_port = listener.local_endpoint().port();
    auto end = ruvo::test::start_on_runtime(ruvo::hosting::network::run_direct_listener(
        std::move(listener), {std::string(32, 'a'), host, local.port()}, stopped, stopped));

    const std::uint16_t socat_port = free_port();
    ruvo::test::PipedChild socat({"/usr/bin/socat", fmt::format("TCP4-LISTEN:{},reuseaddr,fork", socat_port),
                                  fmt::format("TCP4:127.0.0.1:{}", local.port())});
    // socat has no readiness line: wait until its port takes connections.
    for (int i = 0; i < 500; ++i) {
        asio::io_context io;
        tcp::socket probe(io);
        boost::system::error_code error;
        probe.connect(tcp::endpoint(asio::ip::address_v4::loopback(), socat_port), error);
        if (!error) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    int status = 0;
    for (const char mode : {'U', 'D'}) {
        const double listened = best_of(runs, listener_port, mode, total);
        const double plain = best_of(runs, socat_port, mode, total);
        const double ratio = plain / listened;  // of throughputs: bytes per second, listener over socat
        std::printf("%s: listener %.0f MB/s, socat %.0f MB/s, ratio %.2f (goal 0.90)\n",
                    mode == 'U' ? "player to server" : "server to player", total / listened / 1e6, total / plain / 1e6, ratio);
        if (ratio < 0.90) status = 2;
    }
    stop.send(true);
    end.wait();
    return status;
}

// 1 GiB from a game client through the guest proxy, an in-process carrier of the byte events
// and the host proxy into a LAN world, beside the same bytes through socat as a plain TCP
// forwarder, in the same run; prints both throughputs and their ratio.
// Usage: bench_lan_proxies [MiB]   (socat on the PATH; 1024 MiB by default)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/event_listeners.hpp"
#include "relay/guest_proxy_port.hpp"
#include "relay/guest_proxy_tcp.hpp"
#include "relay/host_proxy.hpp"
#include "support/peers/piped_child.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// The client's sends and the world's reads both use this size, on either route, so the two figures
// differ only by what lies between.
constexpr std::size_t chunk = 64 * 1024;

// Events go to the core-side listeners only: nothing is kept.
class CarrierApp : public ruvo::core::AppHandle {
public:
    ruvo::Result<void> emit(std::string_view event, std::string payload_json) override {
        listeners_.notify(event, payload_json);
        return {};
    }
    std::uint64_t listen(std::string event, ruvo::core::EventHandler handler) override {
        return listeners_.add(std::move(event), std::move(handler));
    }
    void unlisten(std::uint64_t id) override { listeners_.remove(id); }
    // The carrier's way in: a listener on one side's handle calls this on the other side's handle,
    // which passes the payload to the listeners there.
    void deliver(std::string_view event, const std::string& payload) { listeners_.notify(event, payload); }
    std::shared_ptr<ruvo::core::WindowHandle> find_window(std::string_view) override { return nullptr; }
    ruvo::Result<std::shared_ptr<ruvo::core::WindowHandle>> open_web_window(ruvo::core::WebWindowSettings) override {
        return ruvo::fail("no windows");
    }
    // There is no main loop here, so the task runs at once on the calling thread.
    void run_on_main_thread(std::function<void()> task) override { task(); }
    ruvo::Result<void> allow_asset_path(const std::filesystem::path&, bool) override { return {}; }
    void request_exit(int) override {}
    std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }

private:
    ruvo::core::EventListeners listeners_;
};

// Port and address are both stored in network byte order. Port 0 lets bind pick a free one.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Gives the listening socket, or -1 when bind or listen fails.
int listen_on(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const auto address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) return -1;
    return fd;
}

// Asks the kernel for the port it chose, which is the only way to learn it after binding to port
// 0.
std::uint16_t port_of(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// The LAN world: each connection is drained of `total` bytes and answered with one byte.
void drain_connections(int listener, std::size_t total) {
    while (true) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        // The thread outlives this pass of the loop, so it takes the descriptor and the byte count
        // by value.
        std::thread([fd, total] {
            std::vector<char> buffer(chunk);
            std::size_t done = 0;
            // One recv may return less than a full buffer, so bytes are counted, not calls.
            while (done < total) {
                const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            (void)::send(fd, "k", 1, MSG_NOSIGNAL);
            char rest[64];
            // Reads on until the client closes, since closing with unread bytes could reset the
            // connection and lose the answer.
            while (::recv(fd, rest, sizeof rest, 0) > 0) {
            }
            ::close(fd);
        }).detach();
    }
}

// Seconds for `total` bytes to the world through `port`, until its answer came back.
double timed_transfer(std::uint16_t port, std::size_t total) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const auto address = loopback(port);
    // A forwarder started just before may not be listening yet, so connecting is retried every 10
    // ms for about five seconds.
    for (int tries = 0; ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0; ++tries) {
        if (tries > 500) throw std::runtime_error("cannot connect");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const std::vector<char> buffer(chunk, 'p');
    // The clock starts after the connection stands, so the retries above do not count.
    const auto start = Clock::now();
    for (std::size_t done = 0; done < total;) {
        // The last piece is cut to what remains: 100,000 bytes go out as 65,536 and then 34,464. A
        // send may also take less than offered, hence the running count.
        const auto n = ::send(fd, buffer.data(), std::min(chunk, total - done), MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        done += static_cast<std::size_t>(n);
    }
    char ack = 0;
    // A finished send only means the bytes are in a socket buffer. The world answers after
    // counting all of them, so waiting for its byte makes the time cover the whole route.
    if (::recv(fd, &ack, 1, 0) != 1) throw std::runtime_error("no answer");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // The shift turns MiB into bytes: 1024 becomes 1,073,741,824.
    const std::size_t total = (argc > 1 ? std::stoul(argv[1]) : 1024) << 20;
    constexpr int runs = 3;
    const int world = listen_on(0);
    // Serves both routes and accepts until the process exits, so nobody joins it.
    std::thread(drain_connections, world, total).detach();

    auto host = std::make_shared<CarrierApp>();
    auto guest = std::make_shared<CarrierApp>();
    // The two listeners are the tunnel. Client bytes leave the guest as "guest-bytes-to-tunnel"
    // and reach the host as "tunnel-bytes-to-minecraft"; the world's answer takes the other pair
    // back. Sent and received events have different names, so a delivered payload does not set off
    // the carrier again.
    host->listen("minecraft-bytes-to-tunnel", [guest](const std::string& p) { guest->deliver("tunnel-bytes-to-guest", p); });
    guest->listen("guest-bytes-to-tunnel", [host](const std::string& p) { host->deliver("tunnel-bytes-to-minecraft", p); });
    ruvo::relay::store_host_lan_port(port_of(world));
    // Binding to port 0 finds a free port; the probe is closed before the proxy starts so that the
    // proxy can bind that port.
    const int probe = listen_on(0);
    const auto guest_port = port_of(probe);
    ::close(probe);
    ::setenv("RUVO_GUEST_PORT", std::to_string(guest_port).c_str(), 1);
    if (!ruvo::relay::start_guest_tcp_proxy(guest)) return 1;
    const auto bound = ruvo::relay::guest_proxy_bound_port.load();

    // Starts far above a real time, so the first run replaces it; the fastest of the three runs
    // counts, on both routes.
    double proxied = 1e9;
    // The host proxy is started and stopped around each transfer, while the guest proxy stays up
    // for all of them.
    for (int i = 0; i < runs; ++i) {
        if (!ruvo::relay::start_host_tcp_proxy(host)) return 1;
        proxied = std::min(proxied, timed_transfer(bound, total));
        (void)ruvo::relay::stop_host_tcp_proxy(host);
    }
    (void)ruvo::relay::stop_guest_tcp_proxy(guest);

    const int socat_probe = listen_on(0);
    const auto socat_port = port_of(socat_probe);
    ::close(socat_probe);
    // With fork, socat hands each connection to a child and keeps listening, which the repeated
    // transfers below need.
    ruvo::test::PipedChild socat({"/usr/bin/socat", fmt::format("TCP4-LISTEN:{},bind=127.0.0.1,reuseaddr,fork", socat_port),
                                  fmt::format("TCP4:127.0.0.1:{}", port_of(world))});
    double plain = 1e9;
    for (int i = 0; i < runs; ++i) plain = std::min(plain, timed_transfer(socat_port, total));
    const double mb = static_cast<double>(total) / 1e6;
    // Both times are for the same bytes, so socat's time over the proxies' time is the proxies'
    // share of socat's throughput: 0.5 s against 1.0 s gives 0.50, and higher is better.
    std::printf("proxies %.0f MB/s, socat %.0f MB/s, ratio %.2f (goal 0.50)\n", mb / proxied, mb / plain, plain / proxied);
    return 0;
}

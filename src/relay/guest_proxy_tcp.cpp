#include "relay/guest_proxy_tcp.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "relay/guest_proxy_port.hpp"
#include "relay/tunnel_bytes_connection.hpp"

namespace ruvo::relay {
namespace {

// from_chars takes no plus sign, so a single one is stripped first. "+25570" gives 25570, while
// "0", "70000", "-1", "25565x" and "++1" give nothing.
std::optional<std::uint16_t> parse_guest_port_text(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535 || value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// What the accept loop and its cancel signal share: the listening socket and the current
// client's channel, so a cancel wakes whichever wait the loop is in.
class AcceptState {
public:
    explicit AcceptState(int listen_fd) : listen_fd_(listen_fd) {}
    ~AcceptState() { close_listener(); }

    int listen_fd() const { return listen_fd_; }
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        // shutdown wakes a blocked accept but keeps the descriptor open, so its number cannot be
        // reused while the loop may still be using it. The flag is set first, under the same lock,
        // so the woken loop finds it.
        if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
        if (client_) client_->cancel();
    }
    bool cancelled() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // The new client's channel, already cancelled when the loop was.
    std::shared_ptr<ByteChannel> new_client() {
        std::lock_guard lock(mutex_);
        // The lock leaves no gap: a cancel that came earlier is seen in the flag, and a later one
        // finds the channel in client_.
        client_ = std::make_shared<ByteChannel>();
        if (cancelled_) client_->cancel();
        return client_;
    }
    void client_gone() {
        std::lock_guard lock(mutex_);
        client_.reset();
    }
    void close_listener() {
        std::lock_guard lock(mutex_);
        // Leaves -1 behind, so the destructor's second call and a late cancel do not touch a
        // number that may by then belong to something else.
        if (listen_fd_ >= 0) ::close(std::exchange(listen_fd_, -1));
    }

private:
    std::mutex mutex_;
    int listen_fd_;
    bool cancelled_ = false;
    std::shared_ptr<ByteChannel> client_;
};

struct AcceptLoop {
    std::shared_ptr<core::AppHandle> app;
    std::shared_ptr<AcceptState> state;
    std::uint16_t port = 0;
    std::uint64_t generation = 0;
};

// Gives a bare descriptor that the caller must own; on success start_guest_tcp_proxy puts it into
// an AcceptState.
Result<int> bind_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text(errno));
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(errno_text(error));
    }
    return fd;
}

std::string peer_text(const sockaddr_in& peer) {
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    return fmt::format("{}:{}", host, ntohs(peer.sin_port));
}

// One client from its connection to its end; true when a cancel ended it.
bool serve_client(AcceptLoop& loop, int fd, const sockaddr_in& peer) {
    const int yes = 1;
    // Turns off the delay that gathers small writes; a failure costs only latency, so the client
    // is served anyway.
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes) != 0) {
        fmt::print(stderr, "[Guest TCP Proxy] set_nodelay failed: {}\n", errno_text(errno));
    }
    fmt::print("[Guest TCP Proxy] Minecraft client connected from {}\n", peer_text(peer));
    const auto channel = loop.state->new_client();
    bool cancelled = false;
    {
        InboundListener listener(loop.app, guest_proxy_instance, channel);
        TunnelConnection connection(loop.app, guest_proxy_instance, channel, fd);
        // Blocks the accept thread for as long as the client stays, so further clients wait in the
        // listen backlog. Any wake but `cancelled` lets the loop accept the next one.
        cancelled = channel->wait(false, true) == ByteChannel::Wake::cancelled;
        // The listener goes first, then the connection closes: a later client hears nothing
        // meant for this one.
    }
    loop.state->client_gone();
    (void)loop.app->emit("guest-proxy-client-closed", write_proxy_reason_payload("client_eof"));
    return cancelled;
}

void guest_proxy_accept_loop(AcceptLoop loop) {
    std::string_view reason;
    while (true) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(loop.state->listen_fd(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        // Checked before the accept error, since a cancel's shutdown makes accept fail too and
        // would otherwise be reported as accept_failed. A client accepted just as the cancel came
        // is closed unserved.
        if (loop.state->cancelled()) {
            if (fd >= 0) ::close(fd);
            reason = "cancelled";
            break;
        }
        if (fd < 0) {
            fmt::print(stderr, "[Guest TCP Proxy] Accept failed: {}\n", errno_text(errno));
            reason = "accept_failed";
            break;
        }
        if (serve_client(loop, fd, peer)) {
            reason = "cancelled";
            break;
        }
        fmt::print("[Guest TCP Proxy] Ready for next Minecraft join on port {}\n", loop.port);
    }
    guest_proxy_control().finish(*loop.app, loop.generation, reason);
    loop.state->close_listener();
}

}  // namespace

std::uint16_t guest_proxy_port_from(std::optional<std::string_view> value) {
    if (!value) return default_guest_port;
    if (auto port = parse_guest_port_text(*value)) return *port;
    fmt::print(stderr, "[Guest TCP Proxy] Ungültiger RUVO_GUEST_PORT=\"{}\". Fallback auf {}\n", *value,
               default_guest_port);
    return default_guest_port;
}

namespace {

std::optional<std::string_view> text_variable(const char* name) {
    const char* value = std::getenv(name);
    // Text that is not valid UTF-8 counts as unset. The returned view points into the environment,
    // so it must be used before the variable changes.
    if (!value || !core::is_valid_utf8(value)) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

std::uint16_t guest_proxy_port() {
    auto value = text_variable("RUVO_GUEST_PORT");
    // The second name is tried only when the first is unset or not UTF-8. With RUVO_GUEST_PORT set
    // to "abc", the answer is the default, whatever the second holds.
    if (!value) value = text_variable("VOSMAREL_GUEST_PORT");
    return guest_proxy_port_from(value);
}

ProxyControl& guest_proxy_control() {
    // Never destroyed: an accept loop may still end while the process exits.
    static auto* control = new ProxyControl("[Guest TCP Proxy]", "guest-proxy-stopped");
    return *control;
}

void clear_guest_proxy_slots(std::uint64_t generation) { guest_proxy_control().clear_slots(generation); }

void emit_guest_proxy_stopped(core::AppHandle& app, std::string_view reason) {
    guest_proxy_control().emit_stopped(app, reason);
}

Result<void> start_guest_tcp_proxy(std::shared_ptr<core::AppHandle> app) {
    auto& control = guest_proxy_control();
    if (!control.claim()) return fail("Guest TCP proxy is already running");
    const unsigned preferred = guest_proxy_port();
    // Tries the preferred port and up to ten above it: 25565 to 25575, or 65530 to 65535 at the
    // top. The counter is wider than 16 bits so that it can step past 65535 and end the loop
    // instead of wrapping to 0.
    const unsigned last = std::min(preferred + 10, 65535u);
    std::string last_error = "no ports tried";
    std::optional<int> bound;
    unsigned port = preferred;
    for (; port <= last; ++port) {
        const auto target = fmt::format("127.0.0.1:{}", port);
        auto fd = bind_loopback(static_cast<std::uint16_t>(port));
        if (fd) {
            fmt::print("[Guest TCP Proxy] Bound listener on {}\n", target);
            guest_proxy_bound_port = static_cast<std::uint16_t>(port);
            bound = *fd;
            break;
        }
        last_error = fmt::format("{}: {}", target, fd.error());
        fmt::print(stderr, "[Guest TCP Proxy] Bind failed on {}: {}\n", target, fd.error());
    }
    if (!bound) {
        // Gives back the claim made above, as no accept loop will run that could end it.
        control.release();
        return fail("Failed to bind guest TCP proxy. Last error: " + last_error);
    }
    AcceptLoop loop{app, std::make_shared<AcceptState>(*bound), static_cast<std::uint16_t>(port),
                    control.next_generation()};
    fmt::print("[Guest TCP Proxy] Listening on 127.0.0.1:{}. Join via Multiplayer → Direct Connection (gen={})\n",
               loop.port, loop.generation);
    control.put_cancel(std::make_unique<CancelSender>([state = loop.state] { state->cancel(); }));
    // Built before the thread starts, because loop.state is empty once `loop` has been moved. Each
    // callback holds its own reference, so a cancel after the loop's end still finds a live
    // AcceptState.
    auto task = std::make_unique<ProxyTask>([state = loop.state] { state->cancel(); });
    std::thread(guest_proxy_accept_loop, std::move(loop)).detach();
    control.put_task(std::move(task));
    return {};
}

Result<void> stop_guest_tcp_proxy(std::shared_ptr<core::AppHandle> app) {
    guest_proxy_control().stop(*app);
    return {};
}

}  // namespace ruvo::relay

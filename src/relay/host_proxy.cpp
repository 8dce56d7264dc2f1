/*
 * Runs one host session at a time: start claims the shared control, arms a byte channel and its
 * listener, and leaves the rest to a detached thread. That thread waits for the guest's first
 * bytes, connects to the loopback LAN port, writes the gathered burst and hands the socket to a
 * TunnelConnection, then waits for an end. Starter, stopper and session share the ProxyControl,
 * the channel and the SessionSocket. The generation taken at start decides whether a session's end
 * still counts. A LAN port must be stored before start can succeed.
 */
#include "relay/host_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "relay/tunnel_bytes_connection.hpp"

namespace ruvo::relay {
namespace {

std::mutex host_lan_port_mutex;
std::optional<std::uint16_t> host_lan_port;

// The socket a session is connecting or carrying, so an abort can cut it from outside.
class SessionSocket {
public:
    // False (and `fd` closed) when the session was aborted already.
    bool adopt(int fd) {
        std::lock_guard lock(mutex_);
        // An abort may arrive while connect still blocks, when there is no descriptor to shut down
        // yet. The flag remembers it, so the socket that turns up late is closed here.
        if (aborted_) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }
    // Ownership leaves with the descriptor: fd_ becomes -1, so neither a later abort nor the
    // destructor touches a number that now belongs to the caller.
    int release() {
        std::lock_guard lock(mutex_);
        return std::exchange(fd_, -1);
    }
    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        // Shutdown wakes a session blocked in a write but keeps the descriptor number reserved.
        // Closing here could let the number be reused while the session thread still writes to it.
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    ~SessionSocket() {
        // Covers the sessions that never reach release, such as one whose burst write failed.
        if (fd_ >= 0) ::close(fd_);
    }

private:
    std::mutex mutex_;
    int fd_ = -1;
    bool aborted_ = false;
};

struct HostSession {
    std::shared_ptr<core::AppHandle> app;
    std::uint16_t port = 0;
    std::uint64_t generation = 0;
    std::shared_ptr<ByteChannel> channel;
    std::unique_ptr<InboundListener> listener;
    // Shared with the abort closure of the session's task, so it stays valid whichever of the two
    // goes last.
    std::shared_ptr<SessionSocket> socket = std::make_shared<SessionSocket>();

    std::string target() const { return fmt::format("127.0.0.1:{}", port); }
};

// The connected socket, or the system's error.
Result<int> connect_to_lan(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(errno_text(error));
    }
    return fd;
}

std::vector<std::string> gather_burst(ByteChannel& channel, std::string first) {
    std::vector<std::string> burst{std::move(first)};
    // The pause lets chunks close behind the first join the burst. They stay separate and in
    // order, and what arrives after the drain remains queued in the channel for the tunnel
    // connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    while (auto more = channel.try_pop()) burst.push_back(std::move(*more));
    return burst;
}

// Everything after the first bytes; the close reason.
std::string_view connect_and_pump(HostSession& session, std::vector<std::string> burst,
                                  std::unique_ptr<TunnelConnection>& connection) {
    std::size_t total = 0;
    for (const auto& chunk : burst) total += chunk.size();
    fmt::print("[Host TCP Proxy] First guest burst: {} chunks / {} bytes. Connecting to {}…\n", burst.size(), total,
               session.target());
    auto fd = connect_to_lan(session.port);
    if (!fd) {
        fmt::print(stderr, "[Host TCP Proxy] Failed to connect to Minecraft LAN ({}): {}\n", session.target(),
                   fd.error());
        return "connect_failed";
    }
    // From here the SessionSocket owns the descriptor. On false it has closed it already, so this
    // return must not close it again.
    if (!session.socket->adopt(*fd)) return "cancelled";
    const int yes = 1;
    // Small game packets should leave at once instead of waiting to be merged. A failure costs
    // only latency, so the session goes on.
    if (::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes) != 0) {
        fmt::print(stderr, "[Host TCP Proxy] set_nodelay failed: {}\n", errno_text(errno));
    }
    fmt::print("[Host TCP Proxy] Connected to Minecraft LAN on port {}\n", session.port);
    // The burst was taken out of the channel, so it has to be written before the tunnel connection
    // exists; otherwise later bytes could overtake it.
    for (std::size_t i = 0; i < burst.size(); ++i) {
        if (auto error = write_all(*fd, burst[i])) {
            fmt::print(stderr, "[Host TCP Proxy] Failed to write burst chunk #{} ({} bytes): {}\n", i + 1,
                       burst[i].size(), *error);
            return "write_failed";
        }
    }
    // Stored in the caller's variable, so the connection outlives this function and is closed only
    // after the listener is gone.
    connection = std::make_unique<TunnelConnection>(session.app, host_proxy_instance, session.channel,
                                                    session.socket->release());
    switch (session.channel->wait(false, true)) {
    case ByteChannel::Wake::reader_ended: return "minecraft_eof";
    case ByteChannel::Wake::writer_ended: return "write_closed";
    default: return "cancelled";
    }
}

void host_proxy_session(HostSession session) {
    std::string_view reason;
    std::string_view after;
    std::unique_ptr<TunnelConnection> connection;
    // No connection to the game exists during this wait, so a session cancelled or closed before
    // the first bytes never touches the LAN world.
    switch (session.channel->wait(true, false)) {
    case ByteChannel::Wake::bytes:
        if (auto first = session.channel->try_pop()) {
            reason = connect_and_pump(session, gather_burst(*session.channel, std::move(*first)), connection);
        } else {
            reason = "cancelled";  // aborted between the wake and the take
        }
        break;
    case ByteChannel::Wake::closed:
        reason = "channel_closed";
        after = "[Host TCP Proxy] Byte channel closed before first packet";
        break;
    default:
        reason = "cancelled";
        after = "[Host TCP Proxy] Cancelled before Minecraft connect";
        break;
    }
    // Every end takes the listener away and closes the game's connection, so nothing of this
    // session reaches or leaves a later one.
    session.listener.reset();
    connection.reset();
    // This comes after both resets because finish clears the running flag: unless a stop came
    // first, a new start can claim the proxy only once this listener and connection are gone.
    host_proxy_control().finish(*session.app, session.generation, reason);
    if (!after.empty()) fmt::print("{}\n", after);
}

}  // namespace

ProxyControl& host_proxy_control() {
    // Never destroyed: a session thread may still end while the process exits.
    static auto* control = new ProxyControl("[Host TCP Proxy]", "host-proxy-stopped");
    return *control;
}

void store_host_lan_port(std::uint16_t port) {
    std::lock_guard lock(host_lan_port_mutex);
    host_lan_port = port;
    fmt::print("[Host TCP Proxy] Stored Minecraft LAN port: {}\n", port);
}

std::optional<HostLanPort> get_host_lan_port() {
    std::lock_guard lock(host_lan_port_mutex);
    if (!host_lan_port) return std::nullopt;
    return HostLanPort{*host_lan_port};
}

void clear_host_proxy_slots(std::uint64_t generation) { host_proxy_control().clear_slots(generation); }

void emit_host_proxy_stopped(core::AppHandle& app, std::string_view reason) {
    host_proxy_control().emit_stopped(app, reason);
}

Result<void> start_host_tcp_proxy(std::shared_ptr<core::AppHandle> app) {
    auto& control = host_proxy_control();
    if (!control.claim()) return fail("Host TCP proxy is already running");
    const auto lan = get_host_lan_port();
    if (!lan) {
        // The claim is held by now; without giving it back, later starts would be refused as
        // already running.
        control.release();
        return fail("No Minecraft LAN port stored yet. Open a world to LAN first");
    }
    HostSession session;
    session.app = app;
    session.port = lan->port;
    // The new number makes an older session that is still winding down stale, so its finish leaves
    // the slots filled below alone.
    session.generation = control.next_generation();
    session.channel = std::make_shared<ByteChannel>();
    control.put_cancel(std::make_unique<CancelSender>([channel = session.channel] { channel->cancel(); }));
    // Created before start returns, so the listener is in place by the time the caller learns of
    // success.
    session.listener = std::make_unique<InboundListener>(app, host_proxy_instance, session.channel);
    fmt::print("[Host TCP Proxy] Armed. Waiting for first guest bytes before connecting to {} (gen={})\n",
               session.target(), session.generation);
    // The channel calls reach a session that is waiting, the socket abort one still writing its
    // burst. The closure holds its own shared pointers and must be built before session is moved
    // into the thread.
    auto task = std::make_unique<ProxyTask>([channel = session.channel, socket = session.socket] {
        channel->cancel();
        channel->shut();
        socket->abort();
    });
    std::thread(host_proxy_session, std::move(session)).detach();
    control.put_task(std::move(task));
    return {};
}

Result<void> stop_host_tcp_proxy(std::shared_ptr<core::AppHandle> app) {
    host_proxy_control().stop(*app);
    return {};
}

}  // namespace ruvo::relay

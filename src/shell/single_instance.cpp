/*
 * Lets the first start of a user's program keep running and passes later starts' command lines to
 * it over a Unix socket. A file lock decides which start is first: the holder binds the socket and
 * serves it on a thread, while any other start connects, sends its encoded message and waits for a
 * one-byte answer. The lock outlives the socket file, so whoever holds it may remove a leftover
 * socket before binding.
 */
#include "shell/single_instance.hpp"

#include <atomic>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/known_folders.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::shell {
namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;

// Checked before each append, so read_all can return up to one buffer more than this.
constexpr std::size_t max_message = 1 << 20;

// Least significant byte first, whatever the machine's order: 258 becomes 02 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

bool take_u32(std::string_view& in, std::uint32_t& value) {
    if (in.size() < 4) return false;
    value = 0;
    // The cast to unsigned char matters: a negative char would sign-extend and set the higher
    // bytes.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

bool take_text(std::string_view& in, std::string& text) {
    std::uint32_t size = 0;
    // The size is compared with what is left before any text is taken, so a length beyond the end
    // fails.
    if (!take_u32(in, size) || in.size() < size) return false;
    text.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

// Credentials that cannot be read count as another user.
bool same_user(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

Result<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too, because the zeroed array must keep a
    // terminating zero after the copy.
    if (path.native().size() >= sizeof address.sun_path) return fail("instance socket path too long: " + path.string());
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return address;
}

bool write_all(int socket, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an error return; otherwise SIGPIPE
        // would by default end the process.
        const auto sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads until the peer ends its sending side, which send_to_running does with SHUT_WR before it
// waits for the answer. A read error also returns what has arrived, leaving
// decode_instance_message to refuse an incomplete message.
std::string read_all(int socket) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const auto got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || data.size() > max_message) return data;
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

// True when a running instance took the message.
Result<bool> send_to_running(const fs::path& socket_path, const InstanceMessage& message) {
    auto address = socket_address(socket_path);
    if (!address) return fail(address.error());
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return os_error();
    // False rather than an error, since the lock holder may not have bound its socket yet;
    // claim_instance tries again.
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0) return false;
    if (!same_user(socket.get())) return fail("the instance socket belongs to another user");
    if (!write_all(socket.get(), encode_instance_message(message))) return false;
    ::shutdown(socket.get(), SHUT_WR);
    char ack = 0;
    // An answer of 0 means the bytes did not decode; a closed connection gives no byte. Both count
    // as not taken.
    return ::recv(socket.get(), &ack, 1, 0) == 1 && ack == 1;
}

}  // namespace

// Argument count, then each argument and finally the folder with its length in front. For argv
// {"a"} and cwd "/" that is 4+4+1+4+1 = 14 bytes.
std::string encode_instance_message(const InstanceMessage& message) {
    std::string out;
    put_u32(out, static_cast<std::uint32_t>(message.argv.size()));
    for (const auto& arg : message.argv) {
        put_u32(out, static_cast<std::uint32_t>(arg.size()));
        out += arg;
    }
    put_u32(out, static_cast<std::uint32_t>(message.cwd.size()));
    return out + message.cwd;
}

std::optional<InstanceMessage> decode_instance_message(std::string_view bytes) {
    InstanceMessage message;
    std::uint32_t count = 0;
    // Each argument needs at least its 4-byte length, so 8 remaining bytes allow a count of 2 at
    // most. This bounds the resize by the data received.
    if (!take_u32(bytes, count) || count > bytes.size() / 4) return std::nullopt;
    message.argv.resize(count);
    for (auto& arg : message.argv) {
        if (!take_text(bytes, arg)) return std::nullopt;
    }
    // Leftover bytes make the message malformed as well.
    if (!take_text(bytes, message.cwd) || !bytes.empty()) return std::nullopt;
    return message;
}

Result<fs::path> instance_folder(std::string_view identifier) {
    const auto runtime = platform::env_folder("XDG_RUNTIME_DIR");
    const auto folder = runtime && runtime->is_absolute()
                            ? *runtime / identifier
                            : fs::temp_directory_path() / (std::string(identifier) + "-" + std::to_string(::geteuid()));
    // An existing folder is accepted here and then has to pass the owner and type checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error();
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test.
    if (::lstat(folder.c_str(), &info) != 0) return os_error();
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return fail("the instance folder is not ours: " + folder.string());
    // Group and other bits are removed from an older folder: 0755 & 077 is 055, so it is set to
    // 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return os_error();
    return folder;
}

struct InstanceListener::Impl {
    // Declared first, hence released last, after the thread and socket are gone.
    UniqueFd lock;
    UniqueFd socket;
    fs::path socket_path;
    Handler handler;
    std::atomic<bool> stopping{false};
    std::thread thread;

    void serve() {
        while (!stopping) {
            UniqueFd peer(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
            // Shutdown wakes accept4, so the flag is looked at before the result.
            if (stopping) return;
            if (!peer) continue;
            if (!same_user(peer.get())) continue;
            auto message = decode_instance_message(read_all(peer.get()));
            const char ack = message ? 1 : 0;
            // Answered before the handler runs, so the later start does not wait for it.
            write_all(peer.get(), std::string_view(&ack, 1));
            if (message) handler(std::move(*message));
        }
    }
};

InstanceListener::~InstanceListener() {
    // The flag must be set before the shutdown that wakes the thread. The handler must not destroy
    // the listener, as the thread would then join itself.
    impl_->stopping = true;
    ::shutdown(impl_->socket.get(), SHUT_RDWR);
    impl_->thread.join();
    ::unlink(impl_->socket_path.c_str());
}

Result<std::unique_ptr<InstanceListener>> claim_instance(const fs::path& folder, const InstanceMessage& message,
                                                         InstanceListener::Handler handler, bool& handed_over) {
    handed_over = false;
    const auto socket_path = folder / "instance.sock";
    UniqueFd lock(::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return os_error();
    // The kernel drops the lock when its holder ends, even by a crash, so the lock file itself can
    // stay.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // Another start holds the lock; it listens, or is about to.
        for (int attempt = 0; attempt < 50; ++attempt) {
            // Up to 50 tries, 100 ms apart, give the holder about five seconds to start listening.
            auto sent = send_to_running(socket_path, message);
            if (!sent) return fail(sent.error());
            if (*sent) {
                handed_over = true;
                return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return fail("the running instance did not take the command line");
    }
    auto address = socket_address(socket_path);
    if (!address) return fail(address.error());
    ::unlink(socket_path.c_str());  // left behind by a start that ended without cleaning up
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return os_error();
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0) return os_error();
    if (::listen(socket.get(), 16) != 0) return os_error();
    std::unique_ptr<InstanceListener> listener(new InstanceListener());
    listener->impl_ = std::make_unique<InstanceListener::Impl>();
    auto& impl = *listener->impl_;
    impl.lock = std::move(lock);
    impl.socket = std::move(socket);
    impl.socket_path = socket_path;
    impl.handler = std::move(handler);
    // Started last, because serve uses the socket and handler at once. The reference stays valid
    // when the listener is moved out, as Impl lives on the heap.
    impl.thread = std::thread([&impl] { impl.serve(); });
    return listener;
}

}  // namespace ruvo::shell

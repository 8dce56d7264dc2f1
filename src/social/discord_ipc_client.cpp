/*
 * Shows or clears an activity in the Discord desktop client over its local Unix socket. connect()
 * takes the first socket that accepts, sends the handshake and waits for READY; set_activity() and
 * clear() then each send one command and read frames until the reply with the same nonce. Reads
 * and writes poll against a steady-clock deadline. A broken or late exchange drops the socket,
 * after which requests fail at once until connect() is called again. The client holds no lock, so
 * its calls must not overlap.
 */
#include "social/discord_ipc_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/random.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::social {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The length field comes from the peer, so it is held to this limit (65536 bytes, itself accepted)
// before a buffer of that size is allocated.
constexpr std::size_t max_reply_bytes = 64 * 1024;

// A string member, or empty when it is missing or of another type (Discord sends "evt": null).
std::string text_member(const nlohmann::json& object, const char* name) {
    // The type is checked first because get<std::string>() throws on null or any other non-string
    // value.
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The opcode is cast straight from the wire, so it may hold a value the enum does not name; the
// payload is still unparsed text.
struct Frame {
    DiscordOpcode opcode;
    std::string json;
};

// Assembling by shifts gives the same result on any host byte order: 01 02 00 00 reads as 1 + 2 *
// 256 = 513. Each byte is widened before its shift, so the top byte never lands in a signed int's
// sign bit.
std::uint32_t read_le32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// A non-blocking socket connected to the first Discord socket that accepts.
platform::UniqueFd connect_first_socket(const std::vector<fs::path>& dirs) {
    // All ten numbers of one folder are tried before the next folder, so discord-ipc-9 in the
    // first folder wins over discord-ipc-0 in the second.
    for (const auto& dir : dirs) {
        for (int index = 0; index < 10; ++index) {
            const std::string path = (dir / fmt::format("discord-ipc-{}", index)).string();
            sockaddr_un address{};
            // The copy below includes the terminating null, so a path that exactly fills sun_path
            // is already too long and is skipped.
            if (path.size() >= sizeof(address.sun_path)) continue;
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            platform::UniqueFd socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (!socket_fd) continue;
            if (::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) continue;
            // Set only after connecting, since a non-blocking connect may return before it is
            // done. The current flags are read first so that adding O_NONBLOCK keeps them.
            const int flags = ::fcntl(socket_fd.get(), F_GETFL);
            if (flags < 0 || ::fcntl(socket_fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) continue;
            return socket_fd;
        }
    }
    return {};
}

// Owns at most one connection; an empty socket_ means not connected.
class DiscordIpcClient : public RichPresenceClient {
public:
    explicit DiscordIpcClient(DiscordIpcOptions options) : options_(std::move(options)) {}
    ~DiscordIpcClient() override { static_cast<void>(close()); }

    Result<void> connect() override {
        // The old connection is let go before the search, so the client does not hold two at once.
        static_cast<void>(close());
        socket_ = connect_first_socket(options_.socket_dirs);
        if (!socket_) return fail("Discord is not running.");
        const nlohmann::ordered_json handshake = {{"v", 1}, {"client_id", options_.application_id}};
        if (auto sent = send(DiscordOpcode::handshake, handshake.dump()); !sent) return sent;
        // The handshake carries no nonce, so its answer is known by command and event. Other
        // frames are passed over until READY, a close frame or the deadline.
        return await_reply([](const nlohmann::json& reply) {
            return text_member(reply, "cmd") == "DISPATCH" && text_member(reply, "evt") == "READY";
        });
    }

    Result<void> set_activity(const SetActivity& activity) override {
        nlohmann::ordered_json shown = {{"details", activity.details}};
        // An empty state is left out of the activity instead of being sent as an empty string.
        if (!activity.state.empty()) shown["state"] = activity.state;
        return request(nlohmann::ordered_json{{"pid", ::getpid()}, {"activity", std::move(shown)}});
    }

    // The same command without an "activity" member takes the shown activity down.
    Result<void> clear() override { return request(nlohmann::ordered_json{{"pid", ::getpid()}}); }

    Result<void> close() override {
        socket_ = platform::UniqueFd();
        return {};
    }

private:
    // Members in the order Discord's own clients send them.
    Result<void> request(nlohmann::ordered_json args) {
        if (!socket_) return fail("Not connected to Discord.");
        // A fresh nonce for each command tells its reply from events and other replies on the same
        // stream.
        const std::string nonce = core::random_hex_token();
        const nlohmann::ordered_json command = {{"cmd", "SET_ACTIVITY"}, {"args", std::move(args)}, {"nonce", nonce}};
        if (auto sent = send(DiscordOpcode::frame, command.dump()); !sent) return sent;
        return await_reply([&](const nlohmann::json& reply) {
            return text_member(reply, "nonce") == nonce;
        }, true);
    }

    // Reads frames until one `matches`; pings are answered on the way. With `check_error`, the
    // matching reply fails when its event is "ERROR".
    template <typename Matches>
    Result<void> await_reply(Matches matches, bool check_error = false) {
        // One deadline covers the whole wait, not each frame, so a stream of unrelated frames
        // cannot prolong it. With 5 s allowed, a header that takes 3 s leaves 2 s for its body.
        const auto deadline = Clock::now() + options_.io_timeout;
        for (;;) {
            auto frame = read_frame(deadline);
            // A failed read may have stopped in the middle of a frame, where the next header can
            // no longer be found, so the connection is given up.
            if (!frame) return lost(frame.error());
            if (frame->opcode == DiscordOpcode::close) return lost("Discord closed the connection.");
            if (frame->opcode == DiscordOpcode::ping) {
                if (auto sent = send(DiscordOpcode::pong, frame->json); !sent) return sent;
                continue;
            }
            if (frame->opcode != DiscordOpcode::frame) continue;
            // With exceptions off, malformed JSON gives a discarded value, which is not an object
            // and is skipped like any other unmatched frame.
            const auto reply = nlohmann::json::parse(frame->json, nullptr, false);
            if (!reply.is_object() || !matches(reply)) continue;
            // A refusal arrives as a complete frame, so the stream is still in step and the socket
            // stays open for the next request.
            if (check_error && text_member(reply, "evt") == "ERROR") return fail("Discord refused the activity.");
            return {};
        }
    }

    Result<void> send(DiscordOpcode opcode, std::string_view json) {
        const std::string bytes = encode_discord_frame(opcode, json);
        const auto deadline = Clock::now() + options_.io_timeout;
        std::size_t done = 0;
        while (done < bytes.size()) {
            if (!wait_for(POLLOUT, deadline)) return lost("Writing to Discord timed out.");
            // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would
            // by default end the process. A short write only advances `done`.
            const ssize_t wrote = ::send(socket_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (wrote <= 0) return lost("Writing to Discord failed.");
            done += static_cast<std::size_t>(wrote);
        }
        return {};
    }

    // Reads the 8-byte header (opcode, then length) and then exactly `length` bytes; a length of 0
    // gives an empty payload. It reports failures without closing the socket, which await_reply()
    // does.
    Result<Frame> read_frame(Clock::time_point deadline) {
        std::array<unsigned char, 8> header{};
        if (auto read = read_exactly(header.data(), header.size(), deadline); !read) return std::unexpected(read.error());
        const std::uint32_t length = read_le32(header.data() + 4);
        if (length > max_reply_bytes) return fail("Discord's reply is too large.");
        std::string json(length, '\0');
        if (auto read = read_exactly(json.data(), json.size(), deadline); !read) return std::unexpected(read.error());
        return Frame{static_cast<DiscordOpcode>(read_le32(header.data())), std::move(json)};
    }

    Result<void> read_exactly(void* buffer, std::size_t size, Clock::time_point deadline) {
        auto* bytes = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < size) {
            if (!wait_for(POLLIN, deadline)) return fail("Reading from Discord timed out.");
            const ssize_t got = ::recv(socket_.get(), bytes + done, size - done, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // Zero means the peer ended the stream; any other receive error gets the same text.
            if (got <= 0) return fail("Discord closed the connection.");
            done += static_cast<std::size_t>(got);
        }
        return {};
    }

    bool wait_for(short events, Clock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Also keeps a negative time-out from poll(), which would wait without end. The cast
            // drops fractions, so less than 1 ms left counts as expired.
            if (left.count() <= 0) return false;
            pollfd watched{socket_.get(), events, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            // A hang-up or socket error counts as ready, so the following recv or send reports the
            // real failure and not a time-out.
            return ready > 0 && (watched.revents & (events | POLLHUP | POLLERR)) != 0;
        }
    }

    // For failures that leave the connection unusable; plain fail() keeps the socket.
    Result<void> lost(std::string text) {
        socket_ = platform::UniqueFd();
        return fail(std::move(text));
    }

    DiscordIpcOptions options_;
    platform::UniqueFd socket_;
};

// Variables often name the same folder, so repeats are dropped while the first position is kept.
// Paths are compared as written: "/tmp" and "/tmp/" count as two.
void add_dir(std::vector<fs::path>& dirs, const fs::path& dir) {
    for (const fs::path& candidate : {dir, dir / "app" / "com.discordapp.Discord", dir / "snap.discord"}) {
        if (std::find(dirs.begin(), dirs.end(), candidate) == dirs.end()) dirs.push_back(candidate);
    }
}

}  // namespace

// Opcode 1 with the text {} becomes ten bytes: 01 00 00 00, 02 00 00 00, then the two characters.
// The length counts the JSON alone, without the header.
std::string encode_discord_frame(DiscordOpcode opcode, std::string_view json) {
    std::string bytes(8 + json.size(), '\0');
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int shift = 0; shift < 4; ++shift) bytes[at + shift] = static_cast<char>((value >> (8 * shift)) & 0xff);
    };
    put(0, static_cast<std::uint32_t>(opcode));
    put(4, static_cast<std::uint32_t>(json.size()));
    std::memcpy(bytes.data() + 8, json.data(), json.size());
    return bytes;
}

std::vector<fs::path> discord_ipc_socket_dirs() {
    std::vector<fs::path> dirs;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(variable);
        if (value && *value) add_dir(dirs, value);
    }
    std::error_code error;
    // The error_code form does not throw when the temporary folder is unusable; /tmp then stands
    // in. The result often repeats a variable above, which add_dir() drops.
    const fs::path system_temp = fs::temp_directory_path(error);
    add_dir(dirs, error ? fs::path("/tmp") : system_temp);
    return dirs;
}

std::unique_ptr<RichPresenceClient> make_discord_ipc_client(DiscordIpcOptions options) {
    return std::make_unique<DiscordIpcClient>(std::move(options));
}

}  // namespace ruvo::social

/*
 * Runs a one-thread socket server whose answers and records a test controls from its own thread.
 * serve accepts a client and hands it to serve_connection, which reads one frame at a time,
 * records it and lets answer reply; clients are served one after another. The test's calls and the
 * server thread share their state under mutex_. A byte in the wake pipe breaks either poll, and
 * arrived_ tells waiting tests that a frame came or a connection closed.
 */
#include "support/fake_discord.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace ruvo::test {

namespace {

// Both numbers go out low byte first: a JSON text of 300 bytes puts 2c 01 00 00 in bytes 4 to 7.
std::string frame_bytes(std::uint32_t opcode, const std::string& json) {
    std::string bytes(8, '\0');
    for (int shift = 0; shift < 4; ++shift) {
        bytes[shift] = static_cast<char>((opcode >> (8 * shift)) & 0xff);
        bytes[4 + shift] = static_cast<char>((json.size() >> (8 * shift)) & 0xff);
    }
    return bytes + json;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone into an error return; without it SIGPIPE could end the test process.
        const ssize_t wrote = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

bool read_all(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::recv(fd, buffer + done, size - done, 0);
        // Zero means the client closed its end, so a frame cut short counts as a failure too.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

FakeDiscord::FakeDiscord(std::filesystem::path socket_path, Mode mode) : socket_path_(std::move(socket_path)), mode_(mode) {
    std::filesystem::create_directories(socket_path_.parent_path());
    listener_ = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path_.string();
    // An equal size is refused as well, since the copy below needs one byte more for the NUL.
    if (path.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_.get(), 4) != 0) {
        throw std::runtime_error("the fake Discord cannot listen on " + path);
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    wake_read_ = platform::UniqueFd(pipe_fds[0]);
    wake_write_ = platform::UniqueFd(pipe_fds[1]);
    // Started last: serve polls the listener and the pipe at once, so both must be in place.
    thread_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
    {
        std::lock_guard lock(mutex_);
        // Set before the byte is written, so that the woken thread finds it.
        stopping_ = true;
    }
    static_cast<void>(::write(wake_write_.get(), "x", 1));
    thread_.join();
    std::error_code ignored;
    std::filesystem::remove(socket_path_, ignored);
}

void FakeDiscord::set_mode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

// Needs a connection being served: an idle serve only drains the byte, closed_ does not move and
// the wait lasts its full minute.
void FakeDiscord::drop_connection() {
    std::unique_lock lock(mutex_);
    // Read under the lock that serve needs to raise closed_, so a close cannot slip by before the
    // wait begins; wait_for gives the lock up while it sleeps.
    const int closed_before = closed_;
    drop_ = true;
    static_cast<void>(::write(wake_write_.get(), "x", 1));
    arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return closed_ > closed_before; });
}

std::vector<FakeDiscord::Frame> FakeDiscord::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

// Counts the frames since construction, over all connections, not since the last call. After the
// minute it returns what there is, which can be fewer than count.
std::vector<FakeDiscord::Frame> FakeDiscord::wait_for_frames(std::size_t count) const {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return frames_.size() >= count; });
    return frames_;
}

int FakeDiscord::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void FakeDiscord::serve() {
    for (;;) {
        pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
        ::poll(watched, 2, -1);
        if (watched[1].revents) {
            char drained[16];
            static_cast<void>(::read(wake_read_.get(), drained, sizeof drained));
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            drop_ = false;
            continue;
        }
        platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) continue;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        serve_connection(std::move(connection));
        std::lock_guard lock(mutex_);
        ++closed_;
        arrived_.notify_all();
        // serve_connection may already have drained the destructor's byte. Without this check the
        // next poll would sleep on and the join would hang.
        if (stopping_) return;
    }
}

void FakeDiscord::serve_connection(platform::UniqueFd connection) {
    for (;;) {
        pollfd watched[2] = {{connection.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
        ::poll(watched, 2, -1);
        // Looked at before the client's data, so a drop wins over a request still waiting to be
        // read.
        if (watched[1].revents) {
            char drained[16];
            static_cast<void>(::read(wake_read_.get(), drained, sizeof drained));
            std::lock_guard lock(mutex_);
            drop_ = false;
            return;  // stopping or dropped: either way this connection ends
        }
        char header[8];
        if (!read_all(connection.get(), header, sizeof header)) return;
        std::uint32_t opcode = 0, length = 0;
        for (int shift = 0; shift < 4; ++shift) {
            // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended
            // over the higher bits.
            opcode |= std::uint32_t(static_cast<unsigned char>(header[shift])) << (8 * shift);
            length |= std::uint32_t(static_cast<unsigned char>(header[4 + shift])) << (8 * shift);
        }
        std::string json(length, '\0');
        if (!read_all(connection.get(), json.data(), json.size())) return;
        Frame frame{opcode, json, std::string(header, sizeof header) + json};
        Mode mode;
        {
            std::lock_guard lock(mutex_);
            // Taken before the frame is recorded: a test that sees the frame and then calls
            // set_mode changes later answers, not this one.
            mode = mode_;
        }
        // Recorded before the answer: once the client has its reply, the test sees the frame.
        {
            std::lock_guard lock(mutex_);
            frames_.push_back(frame);
        }
        arrived_.notify_all();
        answer(connection.get(), frame, mode);
        if (opcode == 0 && mode == Mode::refuse_handshake) return;
    }
}

void FakeDiscord::answer(int fd, const Frame& frame, Mode mode) {
    if (frame.opcode == 0) {
        if (mode == Mode::refuse_handshake) {
            write_all(fd, frame_bytes(2, R"({"code":4000,"message":"Invalid Client ID"})"));
        } else {
            write_all(fd, frame_bytes(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})"));
        }
        return;
    }
    // Frames of other opcodes are recorded but get no answer, and so are commands in stall mode.
    if (frame.opcode != 1 || mode == Mode::stall) return;
    // With exceptions off, bad JSON gives a discarded value, which is no object, so the reply
    // carries an empty nonce.
    const auto request = nlohmann::json::parse(frame.json, nullptr, false);
    const std::string nonce = request.is_object() ? request.value("nonce", "") : "";
    if (mode == Mode::ping_first) write_all(fd, frame_bytes(3, R"({"ping":1})"));
    // An unrelated event first: a client must wait for its own nonce.
    write_all(fd, frame_bytes(1, R"({"cmd":"DISPATCH","evt":"ACTIVITY_JOIN","data":{}})"));
    // evt is JSON null unless the mode is answer_error.
    const nlohmann::json reply = {{"cmd", "SET_ACTIVITY"},
                                  {"nonce", nonce},
                                  {"evt", mode == Mode::answer_error ? nlohmann::json("ERROR") : nlohmann::json()},
                                  {"data", nlohmann::json::object()}};
    write_all(fd, frame_bytes(1, reply.dump()));
}

}  // namespace ruvo::test

#pragma once
// A stand-in for the Discord desktop client: listens on a Unix socket and speaks its local RPC
// framing (opcode and length, little-endian, then JSON). It records every frame it receives and
// answers as its mode says, so a test sees the exact bytes the launcher sends.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"

namespace ruvo::test {

class FakeDiscord {
public:
    enum class Mode {
        answer,            // READY on the handshake, a reply to every command
        refuse_handshake,  // a close frame instead of READY
        answer_error,      // READY, then "ERROR" replies
        stall,             // READY, then no reply at all
        ping_first,        // READY, then a ping before each reply
    };

    struct Frame {
        std::uint32_t opcode = 0;
        std::string json;
        std::string raw;  // header and payload as they came
    };

    explicit FakeDiscord(std::filesystem::path socket_path, Mode mode = Mode::answer);
    ~FakeDiscord();
    FakeDiscord(const FakeDiscord&) = delete;
    FakeDiscord& operator=(const FakeDiscord&) = delete;

    void set_mode(Mode mode);
    // Ends the connection now open, as a Discord that quits would, and returns once it is closed.
    void drop_connection();

    std::vector<Frame> frames() const;
    // Waits (a minute at most) until `count` frames have come, and answers them all.
    std::vector<Frame> wait_for_frames(std::size_t count) const;
    int connections() const;

private:
    void serve();
    void serve_connection(platform::UniqueFd connection);
    void answer(int fd, const Frame& frame, Mode mode);

    std::filesystem::path socket_path_;
    platform::UniqueFd listener_;
    platform::UniqueFd wake_read_, wake_write_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Frame> frames_;
    Mode mode_;
    int connections_ = 0;
    int closed_ = 0;
    bool drop_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ruvo::test

#pragma once
// The channel to the Discord presence thread. Senders never wait and never fail: before the
// thread has opened the channel, or after it has closed it, a message is dropped.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ruvo::social {

struct SetActivity {
    std::string details;
    std::string state;
    bool operator==(const SetActivity&) const = default;
};
struct ClearActivity {
    bool operator==(const ClearActivity&) const = default;
};
struct SetHidden {
    bool hidden = false;
    bool operator==(const SetHidden&) const = default;
};
struct Shutdown {
    bool operator==(const Shutdown&) const = default;
};

using PresenceCommand = std::variant<SetActivity, ClearActivity, SetHidden, Shutdown>;

// Queues `command` for the presence thread without waiting.
void send_presence_command(PresenceCommand command);

// Sends set-activity with the two texts trimmed, or a clear when the details are blank.
void send_discord_activity(std::string details, std::string state);

// The receiving end, held by the presence thread. Only one is open at a time; closing it (by
// dropping it) makes later sends drop their messages again.
class PresenceReceiver {
public:
    ~PresenceReceiver();
    PresenceReceiver(const PresenceReceiver&) = delete;
    PresenceReceiver& operator=(const PresenceReceiver&) = delete;

    // The next message, waiting at most `timeout`.
    std::optional<PresenceCommand> receive(std::chrono::milliseconds timeout);

    struct Queue;

private:
    friend std::unique_ptr<PresenceReceiver> open_presence_channel();
    explicit PresenceReceiver(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}
    std::shared_ptr<Queue> queue_;
};

// Opens the channel for the presence thread; nullptr when it is already open.
std::unique_ptr<PresenceReceiver> open_presence_channel();

}  // namespace ruvo::social

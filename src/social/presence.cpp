/*
 * Carries commands from any thread to the one receiver through a mutex-guarded queue. The receiver
 * owns the queue by shared_ptr and the global `channel` only observes it. No code here holds the
 * channel lock and a queue lock at once, so there is no lock order to keep.
 */
#include "social/presence.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/text/utf8.hpp"

namespace ruvo::social {

struct PresenceReceiver::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<PresenceCommand> messages;
};

namespace {

// The one process-wide channel; empty while no presence thread listens.
std::mutex channel_mutex;
std::weak_ptr<PresenceReceiver::Queue> channel;

}  // namespace

void send_presence_command(PresenceCommand command) {
    std::shared_ptr<PresenceReceiver::Queue> queue;
    {
        std::lock_guard lock(channel_mutex);
        // The shared_ptr keeps the queue alive through the push even if the receiver goes away
        // meanwhile; the command is then lost with the queue.
        queue = channel.lock();
    }
    if (!queue) return;
    {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back(std::move(command));
    }
    queue->ready.notify_one();
}

void send_discord_activity(std::string details, std::string state) {
    const std::string_view shown = core::trim_white_space(details);
    if (shown.empty()) {
        send_presence_command(ClearActivity{});
        return;
    }
    send_presence_command(SetActivity{std::string(shown), std::string(core::trim_white_space(state))});
}

std::unique_ptr<PresenceReceiver> open_presence_channel() {
    std::lock_guard lock(channel_mutex);
    if (!channel.expired()) return nullptr;
    auto queue = std::make_shared<PresenceReceiver::Queue>();
    channel = queue;
    return std::unique_ptr<PresenceReceiver>(new PresenceReceiver(std::move(queue)));
}

PresenceReceiver::~PresenceReceiver() {
    std::lock_guard lock(channel_mutex);
    // Reset explicitly, because a sender may still hold the queue and keep `channel` from
    // expiring.
    channel.reset();
}

std::optional<PresenceCommand> PresenceReceiver::receive(std::chrono::milliseconds timeout) {
    std::unique_lock lock(queue_->mutex);
    // The predicate covers spurious wakeups and commands queued before the wait began.
    if (!queue_->ready.wait_for(lock, timeout, [&] { return !queue_->messages.empty(); })) return std::nullopt;
    auto message = std::move(queue_->messages.front());
    queue_->messages.pop_front();
    return message;
}

}  // namespace ruvo::social

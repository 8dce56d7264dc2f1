#pragma once
// The requests waiting for one supervisor, and the bounded senders the state holds. A send
// never waits: a full box or an ended supervisor refuses at once. `wake` tells the supervisor
// to look; it may be called from any thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "server/state/server_requests.hpp"

namespace ruvo::server {

struct RequestBox {
    std::mutex mutex;
    bool closed = false;        // the supervisor has ended
    bool stop_waiting = false;  // room for one stop request
    std::deque<ConsoleRequest> console;
    std::size_t console_room = 32;
    std::function<void()> wake;

    std::optional<ConsoleRequest> take_console() {
        const std::lock_guard hold(mutex);
        if (console.empty()) return std::nullopt;
        std::optional<ConsoleRequest> first(std::move(console.front()));
        console.pop_front();
        return first;
    }

    bool take_stop() {
        const std::lock_guard hold(mutex);
        return std::exchange(stop_waiting, false);
    }

    // Refuses every later send; the requests still waiting are given back unanswered.
    std::deque<ConsoleRequest> close() {
        const std::lock_guard hold(mutex);
        closed = true;
        return std::exchange(console, {});
    }
};

class BoxStopSender final : public StopRequestSender {
public:
    explicit BoxStopSender(std::shared_ptr<RequestBox> box) : box_(std::move(box)) {}
    bool try_send() override {
        {
            const std::lock_guard hold(box_->mutex);
            if (box_->closed || box_->stop_waiting) return false;
            box_->stop_waiting = true;
        }
        box_->wake();
        return true;
    }

private:
    std::shared_ptr<RequestBox> box_;
};

class BoxConsoleSender final : public ConsoleRequestSender {
public:
    explicit BoxConsoleSender(std::shared_ptr<RequestBox> box) : box_(std::move(box)) {}
    bool try_send(ConsoleRequest& request) override {
        {
            const std::lock_guard hold(box_->mutex);
            if (box_->closed || box_->console.size() >= box_->console_room) return false;
            box_->console.push_back(std::move(request));
        }
        box_->wake();
        return true;
    }

private:
    std::shared_ptr<RequestBox> box_;
};

}  // namespace ruvo::server

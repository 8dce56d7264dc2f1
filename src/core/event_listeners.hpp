#pragma once
// Core-side listeners of events, by id. Once `remove` returns, the handler is never called
// again: a call already running is waited for, so a listener's owner may free what the handler
// uses right after removing it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ruvo::core {

using EventHandler = std::function<void(const std::string& payload_json)>;

class EventListeners {
public:
    std::uint64_t add(std::string event, EventHandler handler);
    // Removes the listener; waits for a call of it running on another thread. A handler that
    // removes itself must not wait for itself, so its own thread goes on at once.
    void remove(std::uint64_t id);
    // Calls every listener of `event` on this thread, in the order they were added.
    void notify(std::string_view event, const std::string& payload_json);

private:
    struct Listener;
    std::mutex mutex_;
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Listener>> listeners_;
};

}  // namespace ruvo::core

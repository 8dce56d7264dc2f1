#include "core/event_listeners.hpp"

#include <vector>

namespace ruvo::core {

struct EventListeners::Listener {
    std::string event;
    EventHandler handler;
    std::recursive_mutex calling;  // held for each call; recursive so a handler may remove itself
    bool removed = false;
};

std::uint64_t EventListeners::add(std::string event, EventHandler handler) {
    auto listener = std::make_shared<Listener>();
    listener->event = std::move(event);
    listener->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    const auto id = next_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void EventListeners::remove(std::uint64_t id) {
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard lock(mutex_);
        const auto found = listeners_.find(id);
        if (found == listeners_.end()) return;
        listener = std::move(found->second);
        listeners_.erase(found);
    }
    std::lock_guard calling(listener->calling);
    listener->removed = true;
    listener->handler = nullptr;  // whatever it holds goes now, not with a late copy
}

void EventListeners::notify(std::string_view event, const std::string& payload_json) {
    std::vector<std::shared_ptr<Listener>> chosen;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, listener] : listeners_) {
            if (listener->event == event) chosen.push_back(listener);
        }
    }
    for (const auto& listener : chosen) {
        std::lock_guard calling(listener->calling);
        if (listener->removed) continue;
        // A copy, so a handler that removes itself is not destroyed while it runs.
        const auto handler = listener->handler;
        handler(payload_json);
    }
}

}  // namespace ruvo::core

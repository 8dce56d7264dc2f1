/*
 * Keeps the open pages by invoke key, with their subscriptions and unread messages, behind one
 * mutex. emit appends a message to the queue of each subscribed local page, and the page's
 * transport empties that queue through drain or wait. Threads blocked in wait are signalled
 * through one shared condition variable, other transports through the page's wake callback.
 * Removing pages signals the variable too, so a blocked wait learns that its page has gone.
 */
#include "shell/detail/pages.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/random.hpp"

namespace ruvo::shell::detail {
namespace {

// Pages of one window that are kept at once; a reloaded window leaves its old pages behind.
constexpr std::size_t max_pages_per_window = 8;

}  // namespace

std::string PageRegistry::open(std::string window, bool local, std::function<void()> wake) {
    auto key = core::random_hex_token();
    open_with_key(key, std::move(window), local, std::move(wake));
    return key;
}

void PageRegistry::open_with_key(std::string key, std::string window, bool local, std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    // Makes room before the insert: with 8 pages of this window present the oldest goes and the
    // new one is the eighth.
    drop_oldest_of(window);
    pages_[std::move(key)] = Page{.info = {next_id_++, std::move(window), local}, .wake = std::move(wake)};
}

// The caller must hold mutex_, which is not recursive.
void PageRegistry::drop_oldest_of(std::string_view window) {
    std::vector<decltype(pages_)::iterator> of_window;
    for (auto at = pages_.begin(); at != pages_.end(); ++at) {
        if (at->second.info.window == window) of_window.push_back(at);
    }
    if (of_window.size() < max_pages_per_window) return;
    // Ids are handed out in rising order, so the lowest id is the oldest page.
    const auto oldest = std::ranges::min_element(of_window, {}, [](auto at) { return at->second.info.id; });
    pages_.erase(*oldest);
    // All waiters share the variable, so all are woken and each checks its own key again.
    changed_.notify_all();
}

void PageRegistry::close(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (const auto found = pages_.find(key); found != pages_.end()) pages_.erase(found);
    changed_.notify_all();
}

void PageRegistry::close_window(std::string_view window) {
    std::lock_guard lock(mutex_);
    std::erase_if(pages_, [&](const auto& entry) { return entry.second.info.window == window; });
    changed_.notify_all();
}

void PageRegistry::close_all() {
    std::lock_guard lock(mutex_);
    pages_.clear();
    changed_.notify_all();
}

std::optional<PageInfo> PageRegistry::find(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = pages_.find(key);
    if (found == pages_.end()) return std::nullopt;
    return found->second.info;
}

// Counts handlers: two listens to one event need two unlistens before delivery stops. Pages are
// keyed by invoke key, hence the search by id; an unknown id is ignored.
void PageRegistry::listen(std::uint64_t page, std::string event) {
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : pages_) {
        if (entry.info.id != page) continue;
        ++entry.listening[std::move(event)];
        return;
    }
}

void PageRegistry::unlisten(std::uint64_t page, std::string_view event) {
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : pages_) {
        if (entry.info.id != page) continue;
        // The entry is erased at zero because emit tests for its presence, not its count.
        if (const auto found = entry.listening.find(event); found != entry.listening.end() && --found->second <= 0) {
            entry.listening.erase(found);
        }
        return;
    }
}

// payload_json is spliced in as it stands and must already be valid JSON.
void PageRegistry::emit(std::string_view event, std::string_view payload_json, std::optional<std::string_view> window) {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(mutex_);
        std::vector<Page*> takers;
        for (auto& [key, page] : pages_) {
            if (page.info.local && (!window || page.info.window == *window) && page.listening.contains(event)) takers.push_back(&page);
        }
        if (takers.empty()) return;  // most events: nobody listens, nothing is built
        auto message = R"({"event":)" + nlohmann::json(event).dump() + R"(,"payload":)";
        message.append(payload_json).push_back('}');
        for (auto* page : takers) {
            // The last taker gets the message itself, the others copies.
            page->queue.push_back(page == takers.back() ? std::move(message) : message);
            if (page->wake) wakes.push_back(page->wake);
        }
    }
    changed_.notify_all();
    // Run on copies after the unlock, so a wake may call back into the registry, to drain for
    // instance, without deadlock. Its page may have closed by then.
    for (const auto& wake : wakes) wake();
}

// An unknown key and an empty queue look the same here; wait tells them apart.
std::vector<std::string> PageRegistry::drain(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto found = pages_.find(key);
    if (found == pages_.end()) return {};
    return std::exchange(found->second.queue, {});
}

std::optional<std::vector<std::string>> PageRegistry::wait(std::string_view key, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] {
        const auto found = pages_.find(key);
        return found == pages_.end() || !found->second.queue.empty();
    };
    changed_.wait_for(lock, timeout, ready);
    // Looked up again, since the lock was released during the wait and the page may have been
    // erased. An empty list means the time ran out.
    const auto found = pages_.find(key);
    if (found == pages_.end()) return std::nullopt;
    return std::exchange(found->second.queue, {});
}

std::vector<std::string> PageRegistry::keys_of(std::string_view window) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, page] : pages_) {
        if (page.info.window == window) keys.push_back(key);
    }
    return keys;
}

}  // namespace ruvo::shell::detail

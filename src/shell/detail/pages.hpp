#pragma once
// The pages the shell has handed a bridge to: each has its own invoke key, belongs to one
// window, and queues the events it listens to until its transport takes them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::shell::detail {

struct PageInfo {
    std::uint64_t id = 0;
    std::string window;
    bool local = false;
};

class PageRegistry {
public:
    // A new page; returns its invoke key. `wake` runs (on the emitting thread) when events
    // wait for it.
    std::string open(std::string window, bool local, std::function<void()> wake = {});
    // The same under a key chosen by the caller.
    void open_with_key(std::string key, std::string window, bool local, std::function<void()> wake);
    void close(std::string_view key);
    void close_window(std::string_view window);
    void close_all();

    std::optional<PageInfo> find(std::string_view key) const;
    void listen(std::uint64_t page, std::string event);
    void unlisten(std::uint64_t page, std::string_view event);

    // Queues the event for every local page that listens to it, or for one window's pages.
    void emit(std::string_view event, std::string_view payload_json, std::optional<std::string_view> window = {});

    // The queued messages of a page (JSON objects {"event","payload"}), emptied.
    std::vector<std::string> drain(std::string_view key);
    // Waits up to `timeout` for messages; nothing when the page has closed.
    std::optional<std::vector<std::string>> wait(std::string_view key, std::chrono::milliseconds timeout);
    // The keys of one window's pages.
    std::vector<std::string> keys_of(std::string_view window) const;

private:
    struct Page {
        PageInfo info;
        std::map<std::string, int, std::less<>> listening;  // event → handlers on the page
        std::vector<std::string> queue;
        std::function<void()> wake;
    };
    void drop_oldest_of(std::string_view window);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Page, std::less<>> pages_;  // by invoke key
    std::uint64_t next_id_ = 1;
};

}  // namespace ruvo::shell::detail

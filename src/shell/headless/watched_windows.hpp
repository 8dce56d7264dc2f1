#pragma once
// The headless backend's windows of outside pages (those with a navigation handler). No web
// view of ours shows them: a driving browser does, and asks the window's own handler before
// each navigation. A driver proves which window it drives with the secret that the window's
// one-time address gave it; a secret outlives its window, so its driver learns of the end.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::shell::headless {

class WatchedWindows {
public:
    using NavigationHandler = std::function<bool(std::string_view url)>;
    using LoadFailedHandler = std::function<void(std::string_view reason)>;

    struct Driven {
        std::uint64_t window = 0;
        std::string label;
        bool open = false;
    };

    // Any thread. The shell adds and removes on its main thread only, so a handler or an open
    // state read there stays true for the rest of that task.
    void add(std::uint64_t window, std::string label, NavigationHandler on_navigation, LoadFailedHandler on_load_failed = {});
    void remove(std::uint64_t window);
    // A new driver secret for an open window; empty when it is gone.
    std::string open_session(std::uint64_t window);
    std::optional<Driven> driven_by(std::string_view secret) const;
    // The window's handler while it is open, else empty.
    NavigationHandler handler(std::uint64_t window) const;
    // The window's load failure handler while it is open, else empty.
    LoadFailedHandler load_failed_handler(std::uint64_t window) const;

private:
    struct Entry {
        std::string label;
        NavigationHandler on_navigation;
        LoadFailedHandler on_load_failed;
    };
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Entry> open_;
    std::map<std::string, Driven, std::less<>> secrets_;
};

}  // namespace ruvo::shell::headless

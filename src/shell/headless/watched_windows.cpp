/*
 * Keeps two maps under one mutex: the open windows with their handlers, and the driver secrets
 * with the window each one names. open_session links the two by copying the window's label into a
 * new secret's entry. remove drops the window but only marks its secrets closed, so driven_by
 * still recognises them.
 */
#include "shell/headless/watched_windows.hpp"

#include "core/random.hpp"

namespace ruvo::shell::headless {

void WatchedWindows::add(std::uint64_t window, std::string label, NavigationHandler on_navigation,
                         LoadFailedHandler on_load_failed) {
    std::lock_guard lock(mutex_);
    open_[window] = Entry{std::move(label), std::move(on_navigation), std::move(on_load_failed)};
}

void WatchedWindows::remove(std::uint64_t window) {
    Entry released;  // the handlers' captures end outside the lock
    std::lock_guard lock(mutex_);
    const auto found = open_.find(window);
    if (found == open_.end()) return;
    released = std::move(found->second);
    open_.erase(found);
    // No early exit: open_session may have given the same window several secrets.
    for (auto& [secret, driven] : secrets_) {
        if (driven.window == window) driven.open = false;
    }
}

std::string WatchedWindows::open_session(std::uint64_t window) {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(window);
    if (found == open_.end()) return {};
    auto secret = core::random_hex_token();
    secrets_[secret] = Driven{window, found->second.label, true};
    return secret;
}

std::optional<WatchedWindows::Driven> WatchedWindows::driven_by(std::string_view secret) const {
    std::lock_guard lock(mutex_);
    const auto found = secrets_.find(secret);
    if (found == secrets_.end()) return std::nullopt;
    // A copy taken under the lock; its open flag does not follow a later remove.
    return found->second;
}

WatchedWindows::NavigationHandler WatchedWindows::handler(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(window);
    // Returns a copy for the caller to run after the lock is released, so a handler may call back
    // into this class without deadlocking.
    return found == open_.end() ? NavigationHandler() : found->second.on_navigation;
}

WatchedWindows::LoadFailedHandler WatchedWindows::load_failed_handler(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(window);
    return found == open_.end() ? LoadFailedHandler() : found->second.on_load_failed;
}

}  // namespace ruvo::shell::headless

/*
 * Keeps idle curl handles by origin, so that a later request can reuse their open connections. A
 * lease holds a handle exclusively and returns it on destruction, so the pool must outlive its
 * leases.
 */
#include "core/http/detail/handle_pool.hpp"

namespace ruvo::core::http::detail {

// Nulling the source keeps one handle from being returned twice.
HandlePool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), origin_(std::move(other.origin_)), handle_(std::exchange(other.handle_, nullptr)) {}

HandlePool::Lease::~Lease() {
    if (handle_ != nullptr) pool_->give_back(origin_, handle_);
}

HandlePool::~HandlePool() {
    for (auto& [origin, handles] : idle_) {
        for (CURL* handle : handles) curl().easy_cleanup(handle);
    }
}

Result<HandlePool::Lease> HandlePool::lease(const std::string& origin) {
    {
        std::lock_guard lock(mutex_);
        auto shelf = idle_.find(origin);
        if (shelf != idle_.end() && !shelf->second.empty()) {
            CURL* handle = shelf->second.back();
            shelf->second.pop_back();
            return Lease(this, origin, handle);
        }
    }
    // Done outside the lock, so that loading the library does not hold up other threads.
    if (auto ready = curl_ready(); !ready) return fail(ready.error());
    CURL* handle = curl().easy_init();
    if (handle == nullptr) return fail(std::string("The HTTP library could not start a transfer."));
    return Lease(this, origin, handle);
}

void HandlePool::give_back(const std::string& origin, CURL* handle) {
    {
        std::lock_guard lock(mutex_);
        auto& shelf = idle_[origin];
        // With a limit of 16, a seventeenth idle handle for an origin is closed below, after the
        // lock is released.
        if (shelf.size() < max_idle_) {
            shelf.push_back(handle);
            return;
        }
    }
    curl().easy_cleanup(handle);
}

}  // namespace ruvo::core::http::detail

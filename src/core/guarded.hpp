#pragma once
// A value behind its own mutex that remembers a failure inside a critical section: once a
// holder left by an exception, the value may be half-changed, so every later use is refused
// and each caller says what it does instead.

#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.hpp"

namespace ruvo::core {

inline constexpr std::string_view broken_lock_text = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    // Runs `fn(value)` under the lock; the text above when the lock is broken. An exception of
    // `fn` breaks the lock and goes on to the caller.
    template <class Fn>
    auto with(Fn&& fn) -> Result<std::invoke_result_t<Fn&, T&>> {
        using R = std::invoke_result_t<Fn&, T&>;
        std::lock_guard lock(mutex_);
        if (broken_) return fail(std::string(broken_lock_text));
        try {
            if constexpr (std::is_void_v<R>) {
                fn(value_);
                return {};
            } else {
                return fn(value_);
            }
        } catch (...) {
            broken_ = true;
            throw;
        }
    }

    // A copy of the value, or `fallback` when the lock is broken.
    T copy_or(T fallback) {
        auto copied = with([](T& value) { return value; });
        return copied ? std::move(*copied) : std::move(fallback);
    }

    bool broken() {
        std::lock_guard lock(mutex_);
        return broken_;
    }

private:
    std::mutex mutex_;
    T value_{};
    bool broken_ = false;
};

}  // namespace ruvo::core

#pragma once
// The preparation generation: a process-wide number, 0 at start, that only grows. Work that may
// be stopped runs in a preparation scope tied to the generation current when it began (see
// launch/basics/preparation_scope.hpp); `cancel_launch_preparation` moves the number on, and
// every scope of an older generation ends with "LAUNCH_CANCELLED".
//
// A scope's generation is not ambient state: it travels as a `LaunchStop` handed to the scope's
// work, and blocking work (transfers, hashing) takes it, or its `token()`, as an argument. Work
// given a default `LaunchStop` runs outside every scope and is never cancelled.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::launch {

// The error text of a cancelled step. Steps pass it on unchanged; callers recognise it by
// comparing the whole text (`is_launch_cancelled`), and no retry loop may swallow it.
inline constexpr std::string_view launch_cancelled_text = "LAUNCH_CANCELLED";

constexpr bool is_launch_cancelled(std::string_view error) { return error == launch_cancelled_text; }

inline std::unexpected<std::string> launch_cancelled() { return fail(std::string(launch_cancelled_text)); }

// The generation of the scope a piece of work runs in, with a stop token that is requested the
// moment that generation stops being current. Cheap to copy; safe to use from any thread.
class LaunchStop {
public:
    // Outside every scope: never cancelled.
    LaunchStop() = default;

    std::optional<std::uint64_t> generation() const { return generation_; }

    // True once the scope's generation is no longer current. One atomic read.
    bool cancelled() const { return token_.stop_requested(); }

    // For blocking work that takes a std::stop_token (core::HttpClient's `cancel`). Stop
    // callbacks registered on it run while the preparation lock is held: keep them short and
    // never call back into this module from one.
    const std::stop_token& token() const { return token_; }

private:
    friend class PreparationRegistry;
    LaunchStop(std::uint64_t generation, std::stop_token token)
        : generation_(generation), token_(std::move(token)) {}

    std::optional<std::uint64_t> generation_;
    std::stop_token token_;
};

// Success, or "LAUNCH_CANCELLED" when `stop` belongs to a generation that is no longer current.
// Called between units of work (before every download chunk, every 64 KiB hashed).
Result<void> check_launch_cancelled(const LaunchStop& stop);

// Body of `begin_launch_preparation`: the current generation; changes nothing.
std::uint64_t begin_launch_preparation();

// The current generation, as `begin_launch_preparation` answers it.
std::uint64_t current_preparation_generation();

// How many scopes run under `generation`.
std::size_t active_preparation_scopes(std::uint64_t generation);

}  // namespace ruvo::launch

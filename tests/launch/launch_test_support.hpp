#pragma once
// Helpers for the launch tests: coroutines run on the real runtime and their outcome awaited
// from the test's thread, blocking jobs awaited from a coroutine, and command calls through the
// real dispatcher.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "commands/call.hpp"
#include "core/runtime.hpp"
#include "core/result.hpp"
#include "core/runtime_asio.hpp"

namespace ruvo::launch::testing {

// Starts `task` on the task workers; the future gives its value.
template <class T>
std::future<T> start_on_runtime(boost::asio::awaitable<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    core::spawn_awaitable([](boost::asio::awaitable<T> inner, std::shared_ptr<std::promise<T>> out) -> boost::asio::awaitable<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->set_value();
            } else {
                out->set_value(co_await std::move(inner));
            }
        } catch (...) {
            out->set_exception(std::current_exception());
        }
    }(std::move(task), promise));
    return future;
}

// Runs `job` on the blocking pool and resumes with its value. With `shielded`, the await ignores
// the race's cancellation, as a transfer that only stops at its next chunk does.
boost::asio::awaitable<Result<int>> await_blocking_job(std::move_only_function<Result<int>()> job, bool shielded);

// Dispatches `name` with `{}` from a recording application and gives its answer.
std::future<commands::Answer> dispatch_launch_command(std::string name);

}  // namespace ruvo::launch::testing

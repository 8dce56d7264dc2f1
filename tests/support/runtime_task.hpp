#pragma once
// Runs a coroutine on the runtime's task workers from a test's own thread.

#include <exception>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/runtime_asio.hpp"

namespace ruvo::test {

// Starts `task` on the task workers; the future gives its value or its exception.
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

// Runs `task` on the task workers and waits for its value.
template <class T>
T run_on_runtime(boost::asio::awaitable<T> task) {
    return start_on_runtime(std::move(task)).get();
}

}  // namespace ruvo::test

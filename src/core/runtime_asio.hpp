#pragma once
// The runtime as Boost.Asio sees it, for code whose tasks await sockets or timers. Included only
// where coroutines are started, to keep Asio out of the widely included headers.

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ruvo::core {

// The executor of the task workers (see core/runtime.hpp).
boost::asio::any_io_executor runtime_executor();

// The executor of the blocking pool (see core/runtime.hpp).
boost::asio::any_io_executor blocking_executor();

// Starts `task` on the task workers and returns at once; counted by wait_for_runtime_idle.
void spawn_awaitable(boost::asio::awaitable<void> task);

// Runs `job` on the blocking pool and resumes the awaiting coroutine on its own executor with
// the job's result, so a blocking call (a file, the blocking HTTP client) never holds a task
// worker. An exception of the job is rethrown in the awaiting coroutine. Not a coroutine itself:
// `job` goes straight to the pool, never through a coroutine's parameters.
template <class Job, class Value = std::invoke_result_t<Job&>>
    requires(std::is_default_constructible_v<Value> && !std::is_void_v<Value>)
boost::asio::awaitable<Value> await_blocking(Job job) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::exception_ptr, Value)>(
        [](auto handler, std::shared_ptr<Job> work) {
            boost::asio::post(blocking_executor(), [handler = std::move(handler), work = std::move(work)]() mutable {
                std::exception_ptr error;
                Value value{};
                try {
                    value = (*work)();
                } catch (...) {
                    error = std::current_exception();
                }
                work.reset();
                const auto resume_on = boost::asio::get_associated_executor(handler);
                boost::asio::post(resume_on, [handler = std::move(handler), error, value = std::move(value)]() mutable {
                    std::move(handler)(error, std::move(value));
                });
            });
        },
        boost::asio::use_awaitable, std::make_shared<Job>(std::move(job)));
}

}  // namespace ruvo::core

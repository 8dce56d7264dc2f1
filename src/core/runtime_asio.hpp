#pragma once
// The runtime as Boost.Asio sees it, for code whose tasks await sockets or timers. Included only
// where coroutines are started, to keep Asio out of the widely included headers.

#include <exception>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime.hpp"

namespace ruvo::core {

// The executor of the task workers (see core/runtime.hpp); throws std::runtime_error after a
// stop. An executor kept past the stop must not be used.
boost::asio::any_io_executor runtime_executor();

// Starts `task` on the task workers and returns at once; counted by wait_for_runtime_idle.
void spawn_awaitable(boost::asio::awaitable<void> task);

namespace runtime_detail {

template <class Handler, class Value>
void resume(std::shared_ptr<Handler> handler, std::exception_ptr error, Value value) {
    const auto resume_on = boost::asio::get_associated_executor(*handler);
    boost::asio::post(resume_on, [handler = std::move(handler), error, value = std::move(value)]() mutable {
        std::move(*handler)(error, std::move(value));
    });
}

}  // namespace runtime_detail

// Runs `job` on the blocking pool and resumes the awaiting coroutine on its own executor with
// the job's result, so a blocking call (a file, the blocking HTTP client) never holds a task
// worker. An exception of the job is rethrown in the awaiting coroutine, and so is a refusal of
// a stopping runtime. Not a coroutine itself: `job` goes straight to the pool, never through a
// coroutine's parameters. The job is named after the place that awaits it.
template <class Job, class Value = std::invoke_result_t<Job&>>
    requires(std::is_default_constructible_v<Value> && !std::is_void_v<Value>)
boost::asio::awaitable<Value> await_blocking(Job job, std::source_location where = std::source_location::current()) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::exception_ptr, Value)>(
        [where](auto handler, std::shared_ptr<Job> work) {
            // The handler is shared so that a refused job can still resume the coroutine.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            const bool queued = run_blocking([shared, work = std::move(work)]() mutable {
                std::exception_ptr error;
                Value value{};
                try {
                    value = (*work)();
                } catch (...) {
                    error = std::current_exception();
                }
                work.reset();
                runtime_detail::resume(std::move(shared), error, std::move(value));
            }, job_name(where.file_name(), where.line()));
            if (!queued) {
                const auto refused = std::make_exception_ptr(std::runtime_error("the runtime is stopping"));
                runtime_detail::resume(std::move(shared), refused, Value{});
            }
        },
        boost::asio::use_awaitable, std::make_shared<Job>(std::move(job)));
}

}  // namespace ruvo::core

#pragma once
// Threads of the downloads' own for their blocking transfers and file work, so that a launch's
// 24 parallel downloads neither wait for nor hold up the runtime's pool for blocking jobs.
// Awaiting a job never blocks a task worker.

#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ruvo::versions {

// How many transfers the download threads run at once.
inline constexpr std::size_t download_thread_count = 32;

// Runs `job` on a download thread; started on first use, never stopped.
void post_to_download_thread(std::move_only_function<void()> job);

namespace download_threads_detail {

// Connects the awaiting coroutine's cancellation to the job's stop source.
void stop_on_cancellation(auto& handler, const std::shared_ptr<std::stop_source>& stop) {
    auto slot = boost::asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
        slot.assign([stop](boost::asio::cancellation_type) { stop->request_stop(); });
    }
}

}  // namespace download_threads_detail

// Runs `job(stop_token)` on a download thread and resumes with its value. A cancellation of the
// await asks the job to stop through its token; the await still ends only once the job has
// returned, so nothing of it outlives the awaiting coroutine. A plain asynchronous operation,
// not a coroutine, so no coroutine frame holds the value on its way back.
template <class T, class CompletionToken = const boost::asio::use_awaitable_t<>&>
auto on_download_thread(std::move_only_function<T(std::stop_token)> job,
                        CompletionToken&& token = boost::asio::use_awaitable) {
    return boost::asio::async_initiate<CompletionToken, void(T)>(
        [](auto handler, std::move_only_function<T(std::stop_token)> work) {
            auto stop = std::make_shared<std::stop_source>();
            download_threads_detail::stop_on_cancellation(handler, stop);
            post_to_download_thread([stop, work = std::move(work), handler = std::move(handler)]() mutable {
                T value = work(stop->get_token());
                auto executor = boost::asio::get_associated_executor(handler);
                boost::asio::post(executor, [handler = std::move(handler), value = std::move(value)]() mutable {
                    std::move(handler)(std::move(value));
                });
            });
        },
        token, std::move(job));
}

}  // namespace ruvo::versions

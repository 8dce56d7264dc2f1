/*
 * Lets tests wait for work that finishes elsewhere: a coroutine awaits a blocking job through a
 * channel, and a plain test thread waits for a command's answer through a future. In both, the
 * callback shares ownership of the channel or promise, so the result has somewhere to go even if
 * the waiter has left.
 */
#include "launch_test_support.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "commands/dispatch.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::launch::testing {

boost::asio::awaitable<Result<int>> await_blocking_job(std::move_only_function<Result<int>()> job, bool shielded) {
    using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Result<int>)>;
    // Room for one result lets try_send succeed when the job ends before the receive starts; with
    // no buffer that result would be lost.
    auto channel = std::make_shared<Channel>(co_await boost::asio::this_coro::executor, 1);
    core::run_blocking([channel, job = std::move(job)]() mutable { channel->try_send(boost::system::error_code{}, job()); });
    if (shielded) {
        // The empty slot replaces the coroutine's own, so a cancellation does not reach this
        // receive.
        co_return co_await channel->async_receive(
            boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable));
    }
    co_return co_await channel->async_receive(boost::asio::use_awaitable);
}

std::future<commands::Answer> dispatch_launch_command(std::string name) {
    auto promise = std::make_shared<std::promise<commands::Answer>>();
    std::future<commands::Answer> future = promise->get_future();
    auto app = std::make_shared<test::RecordingAppHandle>();
    commands::CommandCall call{std::move(name), nlohmann::ordered_json::object(), {},
                               commands::CallContext{app, app->open_window("main"), std::make_shared<core::ManagedStates>()},
                               commands::AnswerChannel([promise](commands::Answer answer) { promise->set_value(std::move(answer)); })};
    // An unhandled name must still fulfil the promise, or get() would wait forever.
    if (!commands::dispatch_command(call)) promise->set_value({false, "not handled"});
    return future;
}

}  // namespace ruvo::launch::testing

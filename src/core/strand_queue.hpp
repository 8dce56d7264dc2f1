#pragma once
// Items handed from tasks to the one coroutine that awaits them, all on one strand (a fan-out's
// finished downloads, say). A cancellation of the wait ends it without an item and loses none.
// Asio's experimental::channel is not used for this: in Boost 1.81 a cancelled receive leaves a
// buffered channel refusing every try_send until the next receive begins, so an item sent in
// between is dropped.

#include <deque>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ruvo::core {

template <class T>
class StrandQueue {
public:
    explicit StrandQueue(const boost::asio::any_io_executor& strand)
        : wake_(strand, boost::asio::steady_timer::time_point::max()) {}

    // On the strand.
    void push(T item) {
        items_.push_back(std::move(item));
        wake_.cancel();  // ends a pending pop's wait; with none pending the item waits in the queue
    }

    // The oldest item, or nothing once the awaiting coroutine is cancelled (its cancellation
    // state stays cancelled until it resets it). The coroutine must not throw on cancellation
    // (`throw_if_cancelled(false)`).
    boost::asio::awaitable<std::optional<T>> pop() {
        for (;;) {
            const boost::asio::cancellation_state state = co_await boost::asio::this_coro::cancellation_state;
            if (state.cancelled() != boost::asio::cancellation_type::none) co_return std::nullopt;
            if (!items_.empty()) {
                std::optional<T> item(std::move(items_.front()));
                items_.pop_front();
                co_return item;
            }
            // Ends by push's cancel() or by the coroutine's cancellation; the loop tells which.
            (void)co_await wake_.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        }
    }

private:
    boost::asio::steady_timer wake_;
    std::deque<T> items_;
};

}  // namespace ruvo::core

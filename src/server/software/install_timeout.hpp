#pragma once
// A step of a server operation under a time limit: its own result when it ends in time, none
// when the limit passed first (the step is then cancelled and dropped).

#include <chrono>
#include <optional>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ruvo::server::software {

template <class T>
boost::asio::awaitable<std::optional<T>> install_timeout(std::chrono::milliseconds limit, boost::asio::awaitable<T> step) {
    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
    auto outcome = co_await (std::move(step) || timer.async_wait(boost::asio::use_awaitable));
    if (outcome.index() != 0) co_return std::nullopt;
    co_return std::get<0>(std::move(outcome));
}

}  // namespace ruvo::server::software

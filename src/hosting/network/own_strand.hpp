#pragma once
// Runs a coroutine on a strand of its own. The runtime's task workers are a thread pool, and the
// awaitable operators (`a || b`) race their branches' completions unless the coroutine that
// awaits them runs on one strand; every entry point here that uses them goes through this.

#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ruvo::hosting::network {

template <class T>
boost::asio::awaitable<T> on_own_strand(boost::asio::awaitable<T> task) {
    const auto executor = co_await boost::asio::this_coro::executor;
    if constexpr (std::is_void_v<T>) {
        co_await boost::asio::co_spawn(boost::asio::make_strand(executor), std::move(task), boost::asio::use_awaitable);
    } else {
        co_return co_await boost::asio::co_spawn(boost::asio::make_strand(executor), std::move(task), boost::asio::use_awaitable);
    }
}

}  // namespace ruvo::hosting::network

#pragma once
// The runtime as Boost.Asio sees it, for code whose tasks await sockets or timers. Included only
// where coroutines are started, to keep Asio out of the widely included headers.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace ruvo::core {

// The executor of the task workers (see core/runtime.hpp).
boost::asio::any_io_executor runtime_executor();

// Starts `task` on the task workers and returns at once; counted by wait_for_runtime_idle.
void spawn_awaitable(boost::asio::awaitable<void> task);

}  // namespace ruvo::core

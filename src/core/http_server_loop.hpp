#pragma once
// The HTTP servers' own I/O threads. A request's read, a quick handler and the answer's write
// then stay on one thread: on the runtime's task pool each step could resume on another worker,
// and every such hand-over is a wake-up of a sleeping thread. Private to core/http_server*.
//
// The loops belong to the runtime, kept as a service of the task pool, so it ends with the
// runtime: their connections' frames are destroyed when the runtime is, as the runtime's own
// coroutines are.

#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

namespace ruvo::core::http_server::detail {

// A loop's executor, the loops in turn (they start on first use); throws as runtime_executor()
// after a stop.
boost::asio::any_io_executor loop_executor();

// Two threads of lower priority for handlers of large bodies (parsing megabytes), so that they
// never hold up a quick answer on a busy core.
boost::asio::any_io_executor bulk_executor();

// Hands `job` to the loop of `executor` from any thread; false once the loops have ended (the
// job is dropped). For threads that may outlive the runtime, where the executor alone would
// refer to a loop that is gone.
class LoopGate;
std::shared_ptr<LoopGate> loop_gate();
bool post_to_loop(const std::shared_ptr<LoopGate>& gate, const boost::asio::any_io_executor& executor,
                  std::function<void()> job);

}  // namespace ruvo::core::http_server::detail

#pragma once
// Helpers for the launch tests: coroutines run on the real runtime and their outcome awaited
// from the test's thread, blocking jobs awaited from a coroutine, and command calls through the
// real dispatcher.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "commands/call.hpp"
#include "core/runtime.hpp"
#include "core/result.hpp"
#include "core/runtime_asio.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::launch::testing {

using test::start_on_runtime;

// Runs `job` on the blocking pool and resumes with its value. With `shielded`, the await ignores
// the race's cancellation, as a transfer that only stops at its next chunk does.
boost::asio::awaitable<Result<int>> await_blocking_job(std::move_only_function<Result<int>()> job, bool shielded);

// Dispatches `name` with `{}` from a recording application and gives its answer.
std::future<commands::Answer> dispatch_launch_command(std::string name);

}  // namespace ruvo::launch::testing

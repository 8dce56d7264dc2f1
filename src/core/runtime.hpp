#pragma once
// The process-wide asynchronous runtime: worker threads for tasks, and a separate pool for
// blocking work (files, blocking HTTP) so that a slow disk never holds up the tasks. Nothing
// here needs Boost.Asio; coroutines reach the runtime through core/runtime_asio.hpp.

#include <chrono>
#include <cstddef>
#include <functional>

namespace ruvo::core {

using Job = std::move_only_function<void()>;

// Starts the runtime unless it runs already; the functions below start it on first use too.
// It is never stopped: its threads end with the process.
void start_runtime();

// Runs `task` on a worker thread and returns at once. An exception that escapes it is printed
// to standard error.
void spawn_task(Job task);

// Runs `job` on the blocking pool and returns at once.
void run_blocking(Job job);

// The number of worker threads for tasks.
std::size_t runtime_worker_count();

// Waits until no task, coroutine or blocking job is queued or running; false when `timeout`
// passed first. For tests and tools that must see a call's work finished.
bool wait_for_runtime_idle(std::chrono::milliseconds timeout);

}  // namespace ruvo::core

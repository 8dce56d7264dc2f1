#pragma once
// The process-wide asynchronous runtime: worker threads for tasks, and a separate pool for
// blocking work (files, blocking HTTP) so that a slow disk never holds up the tasks. Nothing
// here needs Boost.Asio; coroutines reach the runtime through core/runtime_asio.hpp.
//
// Every job carries a name (by default the place it was started from), so that an exit that
// cannot wait for it any longer can say which job it left running.

#include <chrono>
#include <cstddef>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::core {

using Job = std::move_only_function<void()>;

// Starts the runtime unless it runs already. The first use starts it too; after a stop only
// this call starts a new one, so nothing that runs late in an exit can revive it.
void start_runtime();

// Runs `task` on a worker thread and returns at once. An exception that escapes it is printed
// to standard error. False (and `task` dropped unrun) once the runtime is stopping or stopped.
bool spawn_task(Job task, std::source_location where = std::source_location::current());
bool spawn_task(Job task, std::string name);

// Runs `job` on the blocking pool and returns at once; false as spawn_task.
bool run_blocking(Job job, std::source_location where = std::source_location::current());
bool run_blocking(Job job, std::string name);

// The number of worker threads for tasks.
std::size_t runtime_worker_count();

// Waits until no task, coroutine or blocking job is queued or running; false when `timeout`
// passed first. For tests and tools that must see a call's work finished.
bool wait_for_runtime_idle(std::chrono::milliseconds timeout);

struct RuntimeStop {
    // The names of the jobs that had not ended within the bound; empty after a full stop.
    std::vector<std::string> still_running;
};

inline constexpr std::chrono::milliseconds runtime_stop_bound{5000};

// Ends the runtime in order: new jobs are refused, tasks and coroutines are cancelled (nothing
// queued on the workers runs any more and suspended coroutines are destroyed), and the blocking
// pool is drained, all within `bound`. Jobs still running then are named on standard error and
// left to the process's end, their threads with them. Does nothing when no runtime runs.
// Never call it from a job of the runtime.
RuntimeStop stop_runtime(std::chrono::milliseconds bound = runtime_stop_bound);

// "skins/player_search.cpp:71": where a job was started, as its name.
std::string job_name(std::string_view file, unsigned line);

}  // namespace ruvo::core

#pragma once
// Stopping the local server when the application is asked to close or exit.

#include <chrono>
#include <memory>

#include "core/app_handle.hpp"

namespace ruvo::server {

struct StopWaitTimes {
    std::chrono::milliseconds poll{100};
    std::chrono::milliseconds limit{35'000};
};

// On the first call in the process: sets the closing flag of the app's LocalServerState and
// stops public sharing. When an operation holds the server, asks its process to stop (a refusal
// is dropped), starts a task that looks every `times.poll`, for at most `times.limit`, whether
// the server is free (asking again for a stop should a process be attached only now) and then
// asks `app` to exit with code 0, and answers true: the caller holds its exit back. Otherwise,
// and on every later call, false.
bool stop_local_server_on_exit(const std::shared_ptr<core::AppHandle>& app, StopWaitTimes times = {});

}  // namespace ruvo::server

#pragma once
// Stopping the local server when the application is asked to close or exit.

#include <chrono>
#include <memory>

#include "core/app_handle.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

struct StopWaitTimes {
    std::chrono::milliseconds poll{100};
    std::chrono::milliseconds limit{35'000};
};

// On the first call in the process: sets the closing flag, stops public sharing and looks
// whether the server process runs. If it does, asks it to stop (a refusal is dropped), starts a
// task that looks every `times.poll`, for at most `times.limit`, whether it still runs and then
// asks `app` to exit with code 0 (unless it is gone by then), and answers true: the caller
// holds its exit back. Otherwise, and on every later call, false.
bool stop_local_server_on_exit(const std::shared_ptr<core::AppHandle>& app, LocalServerState& server, hosting::LocalHostingState& hosting,
                               StopWaitTimes times = {});

}  // namespace ruvo::server

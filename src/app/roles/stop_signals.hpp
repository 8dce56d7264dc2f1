#pragma once
// Ctrl+C, a closed terminal and a polite kill reach the supervisor, not the application, which
// sits in a process group of its own. The supervisor hands them on to the application process
// alone, which ends as closing its window does (stopping what runs in its job on its own terms,
// the local server with its stop command); the supervisor then sees a normal end. A stop signal
// that comes while no application runs keeps the supervisor from starting another one.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/process.hpp"

namespace ruvo::app {

class StopSignalForwarder {
public:
    // Takes SIGINT, SIGTERM and SIGHUP for the whole process (platform/stop_signals.hpp). The
    // forwarder lives as long as the process.
    static StopSignalForwarder& start();

    // The child that receives the signals, or none between two children. A signal that
    // came while there was none is handed to the next child at once.
    void set_target(platform::Process* child);

    // Waits for `pause` unless a stop signal comes (or came) while no child runs; gives it.
    std::optional<int> wait_for_stop(std::chrono::milliseconds pause);

private:
    StopSignalForwarder() = default;
    void take(int signal);

    std::mutex mutex_;
    std::condition_variable stopped_;
    platform::Process* target_ = nullptr;
    std::optional<int> pending_;
};

}  // namespace ruvo::app

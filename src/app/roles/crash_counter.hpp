#pragma once
// The supervisor's decision after a crash: start the application again, or give up because it
// keeps crashing right after its start.

#include <chrono>

#include "platform/exit_status.hpp"

namespace ruvo::app {

// Ended normally: any exit code (always below 0xC0000000 here), and a death by SIGINT, SIGTERM or
// SIGHUP, which read as 0xC000013A. Every other signal is a crash.
bool is_crash(const platform::ExitStatus& status);

enum class CrashVerdict { restart, give_up };

class CrashCounter {
public:
    explicit CrashCounter(std::chrono::milliseconds quick_window) : quick_window_(quick_window) {}

    // A run shorter than the window is a quick crash; the third quick one in a row gives up.
    // A longer run starts the count afresh and is not counted itself.
    CrashVerdict on_crash(std::chrono::steady_clock::duration run_time);

    unsigned quick_crashes() const { return quick_crashes_; }

private:
    std::chrono::milliseconds quick_window_;
    unsigned quick_crashes_ = 0;
};

}  // namespace ruvo::app

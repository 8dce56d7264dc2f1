#pragma once
// The real executable under its supervisor on the headless shell, as a process of its own in a
// test's home: the way to end a launcher by signals, which an in-process launcher cannot take.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "platform/process.hpp"
#include "running_launcher.hpp"

namespace ruvo::test {

class LauncherProcess {
public:
    // Starts it; `extra` are further environment variables.
    explicit LauncherProcess(const LauncherHome& home, const std::vector<std::pair<std::string, std::string>>& extra = {});
    ~LauncherProcess();  // kills what still runs of it
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    // The main window's address of the application's `start`-th start (1 the first), once it
    // opened; empty when it did not within 60 s or the launcher ended first.
    std::string main_window(std::size_t start = 1);
    pid_t supervisor() const { return supervisor_; }
    // The application the supervisor runs now; -1 when none.
    pid_t application() const;
    // True once the supervisor has ended (its streams may still be open).
    bool ended();
    // The supervisor's end, when it comes within `limit`.
    std::optional<platform::ExitStatus> await_end(std::chrono::seconds limit = std::chrono::seconds(60));
    // Its standard error so far.
    std::string errors() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> windows_;
    std::string errors_;
    std::optional<platform::ExitStatus> end_;
    bool streamed_ = false;
    std::optional<platform::Process> process_;
    pid_t supervisor_ = -1;
    std::thread streamer_;
};

}  // namespace ruvo::test

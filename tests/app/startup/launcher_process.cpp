/*
 * Spawns the launcher with piped output and lets a background thread turn that output into state
 * the tests can wait for. The thread stores window addresses and error lines under mutex_, and
 * main_window and await_end sleep on changed_ until what they want is there or the stream is over.
 * Questions about the processes themselves bypass that state and go to /proc or to the process
 * handle.
 */
#include "launcher_process.hpp"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "platform/process_output.hpp"

namespace ruvo::test {

namespace {
constexpr std::string_view window_prefix = "RUVO_SHELL window main ";
}  // namespace

LauncherProcess::LauncherProcess(const LauncherHome& home, const std::vector<std::pair<std::string, std::string>>& extra) {
    platform::Command command;
    command.program = RUVO_EXECUTABLE;
    command.environment.set("RUVO_SHELL", "headless");
    command.environment.unset("RUVO_CRASH_SUPERVISOR");
    for (const auto& [name, value] : home.variables()) command.environment.set(name, value);
    for (const auto& [name, value] : extra) command.environment.set(name, value);
    command.stdout_mode = platform::Stdio::pipe;
    command.stderr_mode = platform::Stdio::pipe;
    auto spawned = platform::spawn(command);
    if (!spawned) {
        // A failed spawn leaves no thread to wake anybody, so streamed_ is set here and later
        // waits return at once.
        errors_ = spawned.error();
        streamed_ = true;
        return;
    }
    // Must be in place before the thread starts, which reads from it.
    process_.emplace(std::move(*spawned));
    supervisor_ = process_->pid();
    streamer_ = std::thread([this] {
        auto end = platform::stream_lines(
            *process_,
            {.on_stdout_line =
                 [this](std::string_view line) {
                     if (!line.starts_with(window_prefix)) return;
                     const std::lock_guard lock(mutex_);
                     windows_.emplace_back(line.substr(window_prefix.size()));
                     changed_.notify_all();
                 },
             .on_stderr_line =
                 [this](std::string_view line) {
                     const std::lock_guard lock(mutex_);
                     errors_ += std::string(line) + "\n";
                 }},
            std::chrono::seconds(240));
        // The status and streamed_ change under one lock, so a woken await_end sees both. If
        // streaming failed, end_ stays empty.
        const std::lock_guard lock(mutex_);
        if (end) end_ = end->status;
        streamed_ = true;
        changed_.notify_all();
    });
}

LauncherProcess::~LauncherProcess() {
    // Killed before the join, which could otherwise last until the streamer's 240 s limit.
    if (process_) (void)process_->kill();
    if (streamer_.joinable()) streamer_.join();
}

std::string LauncherProcess::main_window(std::size_t start) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return windows_.size() >= start || streamed_; });
    // start counts from 1: the second start is windows_[1].
    return windows_.size() >= start ? windows_[start - 1] : std::string();
}

pid_t LauncherProcess::application() const {
    // The supervisor's children may include orphans it adopted; the application is the launcher's
    // executable, the latest start last.
    const auto launcher = std::filesystem::canonical(RUVO_EXECUTABLE);
    std::ifstream children(fmt::format("/proc/{0}/task/{0}/children", supervisor_));
    pid_t found = -1;
    for (pid_t child = -1; children >> child;) {
        std::error_code error;
        // A child that has gone meanwhile yields an empty path, which does not match. Later
        // matches replace earlier ones.
        if (std::filesystem::read_symlink(fmt::format("/proc/{}/exe", child), error) == launcher) found = child;
    }
    return found;
}

bool LauncherProcess::ended() {
    if (!process_) return true;
    const auto status = process_->try_wait();
    // A failed query counts as ended too; only a successful one without a status means it still
    // runs.
    return !status || status->has_value();
}

std::optional<platform::ExitStatus> LauncherProcess::await_end(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return streamed_; });
    return end_;
}

std::string LauncherProcess::errors() const {
    const std::lock_guard lock(mutex_);
    return errors_;
}

}  // namespace ruvo::test

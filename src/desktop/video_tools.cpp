/*
 * Finds ffmpeg and ffprobe on PATH and runs them as child processes under a time limit. Each
 * run_tool call registers with one process-wide ToolRuns object: it is counted before the spawn,
 * moved into the set of running processes by the watch callback, and taken out when that callback
 * gets null. ToolRunsEnded works on the same object: it kills what runs, waits for it to leave,
 * and has later runs killed as they start until it is destroyed.
 */
#include "desktop/video_tools.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "platform/known_folders.hpp"
#include "platform/process_output.hpp"

namespace ruvo::desktop {

namespace {

bool is_executable_file(const std::filesystem::path& file) {
    // stat follows links, so a link to a regular file counts. The S_ISREG test is needed because a
    // folder named ffmpeg can pass X_OK too.
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

std::string tool_status_text(const platform::ExitStatus& status) {
    if (const auto signal = status.signal()) {
        const std::string name = platform::signal_name(*signal);
        return name.empty() ? fmt::format("signal: {}", *signal) : fmt::format("signal: {} ({})", *signal, name);
    }
    // Unsigned, so that the top bit can be tested and such a code prints in hex. A status with
    // neither signal nor code reads as 0.
    const auto code = static_cast<std::uint32_t>(status.code().value_or(0));
    if ((code & 0x8000'0000u) != 0) return fmt::format("exit code: 0x{:x}", code);
    return fmt::format("exit code: {}", code);
}

std::optional<VideoTools> find_video_tools(std::string_view search_path) {
    for (std::size_t start = 0;;) {
        const std::size_t colon = search_path.find(':', start);
        // For "/usr/bin:/bin" the first colon is at 8, giving "/usr/bin"; then start is 9 and no
        // colon is found, so the huge count is clipped to the end and gives "/bin".
        const std::filesystem::path folder(std::string(search_path.substr(start, colon - start)));
        if (folder.is_absolute() && is_executable_file(folder / "ffmpeg")) {
            VideoTools tools;
            tools.ffmpeg = folder / "ffmpeg";
            // A folder without ffprobe still ends the search, so the two tools never come from
            // different folders.
            if (is_executable_file(folder / "ffprobe")) tools.ffprobe = folder / "ffprobe";
            return tools;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        start = colon + 1;
    }
}

const std::optional<VideoTools>& system_video_tools() {
    static const std::optional<VideoTools> tools = find_video_tools(platform::env_text("PATH").value_or("/usr/bin:/bin"));
    return tools;
}

namespace {

// The tool runs in flight. Never destroyed: a run left to the process's end may still leave it.
class ToolRuns {
public:
    static ToolRuns& instance() {
        static ToolRuns& runs = *new ToolRuns;
        return runs;
    }

    // Before the spawn: a run being started counts too, so that the end also waits for one
    // whose child is already running while its handle is not yet watched.
    void starting() {
        const std::lock_guard lock(mutex_);
        ++starting_;
    }
    // The closing call passes null, so `watched` keeps the pointer that has to be erased. The run
    // leaves starting_ and enters running_ under one lock, so end() never finds it in neither.
    void watch(platform::Process* process, platform::Process*& watched) {
        const std::lock_guard lock(mutex_);
        if (process) {
            watched = process;
            --starting_;
            running_.insert(process);
            // This run had no handle yet when end() went through running_, so it has to be killed
            // here.
            if (ended_ > 0) (void)process->kill();
        } else {
            running_.erase(watched);
            changed_.notify_all();
        }
    }
    // The spawn failed: nothing runs.
    void not_started() {
        const std::lock_guard lock(mutex_);
        --starting_;
        changed_.notify_all();
    }

    bool end(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        // A count and not a flag, so that several ToolRunsEnded may overlap and runs are killed
        // until the last one is gone.
        ++ended_;
        for (auto* process : running_) (void)process->kill();
        // Waiting releases the mutex, which lets watch() and not_started() report. False means
        // that something was still left when the bound passed.
        return changed_.wait_for(lock, bound, [this] { return running_.empty() && starting_ == 0; });
    }

    void reopen() {
        const std::lock_guard lock(mutex_);
        --ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<platform::Process*> running_;
    int starting_ = 0;
    int ended_ = 0;  // ToolRunsEnded held
};

// A killed group leaves at once; the bound only keeps a stuck reap from holding the exit.
constexpr std::chrono::seconds reap_bound{5};

}  // namespace

ToolRunsEnded::ToolRunsEnded() : all_reaped_(ToolRuns::instance().end(reap_bound)) {}

ToolRunsEnded::~ToolRunsEnded() { ToolRuns::instance().reopen(); }

ToolRun run_tool(const VideoTools& tools, const std::filesystem::path& program, std::vector<std::string> args) {
    platform::Command command;
    command.program = program.string();
    command.args = std::move(args);
    command.placement = platform::JobPlacement::new_job;
    platform::Process* watched = nullptr;
    const auto watch = [&watched](platform::Process* process) { ToolRuns::instance().watch(process, watched); };
    ToolRuns::instance().starting();
    auto captured = platform::run_to_completion(std::move(command), {.time_limit = tools.time_limit, .watch = watch});
    // `watched` stays set after the run is over, so null here means that no process was ever
    // reported. Its count in starting_ must then be taken back, or end() would wait out its whole
    // bound.
    if (!watched) ToolRuns::instance().not_started();
    if (!captured) return {.error = captured.error()};
    ToolRun run{.status = tool_status_text(captured->status)};
    // Tested before success, so a run past its limit is never `finished`. Any other unsuccessful
    // exit keeps the default `failed`, and its output is dropped.
    if (captured->timed_out) {
        run.end = ToolRun::End::timed_out;
    } else if (captured->status.is_success()) {
        run.end = ToolRun::End::finished;
        run.out = std::move(captured->out);
    }
    return run;
}

}  // namespace ruvo::desktop

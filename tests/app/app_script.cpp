/*
 * Plays one scripted life of a supervised process and runs the supervisor side that starts it.
 * Each start finds its line by counting the starts recorded before it, then does the actions from
 * left to right until one ends the process or the list runs out. The files in the script's folder
 * carry the count and the results from one process to the next, so the script goes on across
 * crashes. Exit codes 97 to 99 and 120 report that the helper itself failed, not that the script
 * asked to end.
 */
#include "app_script.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/roles/crash_supervisor.hpp"
#include "app/roles/supervisor_watch.hpp"
#include "platform/process.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

// Empty text gives no parts, so an empty script line does nothing and ends with 0.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

// Written whole under another name first, so a test that polls never reads half a file.
void publish(const fs::path& file, std::string_view content) {
    const fs::path temp = file.string() + ".tmp";
    // The unnamed stream closes at the end of this statement, so the content is written out before
    // the rename.
    std::ofstream(temp, std::ios::binary) << content;
    fs::rename(temp, file);
}

// On Linux the steady clock has one origin for all processes, so the stamps of different starts
// can be subtracted.
long long monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Counts this start and gives its line of the script.
std::string this_start_line(const fs::path& folder) {
    std::size_t earlier = 0;
    {
        std::ifstream starts(folder / "starts");
        for (std::string line; std::getline(starts, line);) ++earlier;
    }
    // Appended after the count, so `earlier` leaves this start out: with two lines already there,
    // the loop below reads the third line of the script.
    std::ofstream(folder / "starts", std::ios::app) << fmt::format("{} {}\n", ::getpid(), monotonic_ms());
    std::ifstream script(folder / "script");
    std::string line;
    for (std::size_t i = 0; i <= earlier; ++i) {
        // A start beyond the end of the script exits cleanly.
        if (!std::getline(script, line)) return "exit:0";
    }
    return line;
}

[[noreturn]] void die_of(int signal) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // An inherited "ignore" or a handler would let raise() return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    // Reached when the signal's default action does not end a process, as with SIGCHLD.
    std::_Exit(99);
}

pid_t start_sleeper(platform::JobPlacement placement) {
    platform::Command command;
    command.program = "sleep";
    command.args = {"60"};
    command.placement = placement;
    // Holding no end of the supervisor's streams, so that the test sees their end with it.
    command.stdin_mode = command.stdout_mode = command.stderr_mode = platform::Stdio::null;
    auto child = platform::spawn(command);
    if (!child) std::_Exit(98);
    const pid_t pid = child->pid();
    child->detach();
    return pid;
}

std::string joined_arguments(int argc, char** argv) {
    std::string out;
    // An argument cannot contain NUL, so empty ones and ones with spaces stay distinct.
    for (int i = 1; i < argc; ++i) out += std::string(argv[i]) + '\0';
    return out;
}

}  // namespace

int run_app_script(int argc, char** argv) {
    const fs::path folder = std::getenv(app_script_variable);
    for (const auto& action : split(this_start_line(folder), ',')) {
        const auto colon = action.find(':');
        const std::string name = action.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : action.substr(colon + 1);
        if (name == "exit") return std::stoi(arg);
        if (name == "raise") die_of(std::stoi(arg));
        if (name == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
        if (name == "hang") {
            while (true) ::pause();
        }
        if (name == "watch" && !app::watch_supervisor()) return 97;
        if (name == "grandchildren") {
            const pid_t in_job = start_sleeper(platform::JobPlacement::in_job);
            const pid_t breakaway = start_sleeper(platform::JobPlacement::breakaway);
            const pid_t own_job = start_sleeper(platform::JobPlacement::new_job);
            // Published after all three have started, so the file's presence means that all three
            // pids can be read.
            publish(folder / "grandchildren", fmt::format("{} {} {}", in_job, breakaway, own_job));
        }
        if (name == "args") publish(folder / "args", joined_arguments(argc, argv));
        if (name == "ready") publish(folder / "ready", "");
    }
    return 0;
}

int run_supervisor_helper(std::string_view mode, int argc, char** argv) {
    const auto parts = split(std::string(mode), ':');
    // "supervise:500:100" splits into three parts: a window of 500 ms and a pause of 100 ms.
    if (parts.size() == 3 && parts[0] == "supervise") {
        const app::SupervisorOptions options{
            .quick_crash_window = std::chrono::milliseconds(std::stoi(parts[1])),
            .restart_pause = std::chrono::milliseconds(std::stoi(parts[2]))};
        return app::supervise_self(std::vector<std::string>(argv + 1, argv + argc), options);
    }
    if (mode == "supervise-missing") return app::supervise(app::application_command("/nonexistent/ruvo", {}));
    fmt::print(stderr, "unknown helper mode {}\n", mode);
    return 120;
}

}  // namespace ruvo::test

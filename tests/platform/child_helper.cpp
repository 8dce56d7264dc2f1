/*
 * Plays the child process in the process tests. `helper_command` describes a start of this same
 * executable with the mode in an environment variable, and `run_helper` splits that mode, acts it
 * out and returns the exit code, unless the mode ends by a signal or sleeps until killed. Output
 * goes straight to the descriptors with `write`, so nothing is left in a buffer when the process
 * is killed.
 */
#include "child_helper.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

namespace ruvo::test {
namespace {

// A pipe may take only part of the data, so the rest is offered again until none is left. An error
// ends the loop quietly, and the caller is not told.
void put(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t done = ::write(fd, data.data(), data.size());
        if (done <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(done));
    }
}

void put_terminated(std::string_view item) {
    put(STDOUT_FILENO, item);
    // The length is given because a view built from "\0" alone would be empty.
    put(STDOUT_FILENO, std::string_view("\0", 1));
}

// `pause` returns after a signal handler has run, so it is called again each time.
[[noreturn]] void sleep_until_killed() {
    while (true) ::pause();
}

// Alternates between both streams, so a parent that drains one pipe to its end before reading the
// other can block. For 70000 bytes the turns are 65536 to stdout, 65536 to stderr, then 4464 to
// each.
int spew(std::size_t size) {
    constexpr std::size_t turn = 65536;
    std::string chunk;
    for (std::size_t at = 0; at < size; at += turn) {
        const std::size_t length = std::min(turn, size - at);
        for (bool err : {false, true}) {
            chunk.resize(length);
            // Counts from the start of the whole stream, not of the chunk, so the pattern runs on
            // across turns.
            for (std::size_t i = 0; i < length; ++i) chunk[i] = spew_byte(at + i, err);
            put(err ? STDERR_FILENO : STDOUT_FILENO, chunk);
        }
    }
    return 0;
}

int copy_stdin() {
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
        put(STDOUT_FILENO, std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    // `read` gives 0 at the end of input and -1 on failure, which becomes exit code 1.
    return got == 0 ? 0 : 1;
}

int signals_are_clean() {
    sigset_t blocked;
    // With a null new set the call changes nothing and just reports the current mask.
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int signal = 1; signal < SIGRTMIN; ++signal) {
        // Zeroed on each turn, so a number that `sigaction` rejects reads as the default action
        // and not as ignored.
        struct sigaction action{};
        sigaction(signal, nullptr, &action);
        if (sigismember(&blocked, signal) == 1 || action.sa_handler == SIG_IGN) return 1;
    }
    return 0;
}

int start_grandchildren() {
    using platform::JobPlacement;
    std::vector<pid_t> pids;
    for (auto placement : {JobPlacement::in_job, JobPlacement::breakaway}) {
        auto command = helper_command("sleep:60000");
        command.placement = placement;
        auto child = platform::spawn(command);
        if (!child) return 2;
        pids.push_back(child->pid());
        child->detach();
    }
    // The in-job child comes first, following the loop's order, so the reader can tell the two
    // apart.
    put(STDOUT_FILENO, fmt::format("{} {}\n", pids[0], pids[1]));
    sleep_until_killed();
}

}  // namespace

// Cycles through 26 letters, lower case for stdout and upper case for stderr: index 27 gives 'b'
// or 'B'. As 65536 is not a multiple of 26, a lost or repeated turn shifts the letters and is
// noticed.
char spew_byte(std::size_t index, bool err) {
    return static_cast<char>((err ? 'A' : 'a') + index % 26);
}

// "sleep:250" splits at the first colon into mode "sleep" and argument "250". Modes that take a
// number need one, as `std::stoi` throws on empty text. An unknown mode ends with 120.
int run_helper(std::string_view spec, int argc, char** argv) {
    const auto colon = spec.find(':');
    const auto mode = spec.substr(0, colon);
    // Without a colon the position is `npos`, and `npos + 1` wraps to 0, which would make the
    // whole text the argument.
    const std::string arg(colon == spec.npos ? "" : spec.substr(colon + 1));
    if (mode == "exit") return std::stoi(arg);
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
        return 0;
    }
    if (mode == "hang") {
        put(STDOUT_FILENO, "hanging\n");
        sleep_until_killed();
    }
    if (mode == "args") {
        for (int i = 1; i < argc; ++i) put_terminated(argv[i]);
        return 0;
    }
    if (mode == "env") {
        for (char** entry = environ; *entry != nullptr; ++entry) put_terminated(*entry);
        return 0;
    }
    if (mode == "cwd") {
        put(STDOUT_FILENO, std::filesystem::current_path().string());
        return 0;
    }
    if (mode == "spew") return spew(std::stoul(arg));
    if (mode == "cat") return copy_stdin();
    if (mode == "lines") {
        put(STDOUT_FILENO, "one\ntwo\r\n\nlast");
        put(STDERR_FILENO, "warning\n");
        return 0;
    }
    if (mode == "raise") {
        const int signal = std::stoi(arg);
        // A core limit of zero keeps the deliberate crash from leaving a core file.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // The parent may have passed on an ignored signal, so the default action is restored
        // first. The 99 below is reached only when the signal does not end the process.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return 99;
    }
    // Reading the descriptor's flags changes nothing and fails on a closed descriptor.
    if (mode == "fd-open") return ::fcntl(std::stoi(arg), F_GETFD) >= 0 ? 0 : 1;
    if (mode == "clean-signals") return signals_are_clean();
    if (mode == "job") {
        put(STDOUT_FILENO, fmt::format("{} {}", ::getpgrp(), ::getsid(0)));
        return 0;
    }
    if (mode == "grandchildren") return start_grandchildren();
    put(STDERR_FILENO, fmt::format("unknown helper mode {}\n", spec));
    return 120;
}

platform::Command helper_command(const std::string& mode, std::vector<std::string> args) {
    platform::Command command;
    command.program = std::filesystem::read_symlink("/proc/self/exe").string();
    command.args = std::move(args);
    command.environment.set(helper_variable, mode);
    return command;
}

}  // namespace ruvo::test

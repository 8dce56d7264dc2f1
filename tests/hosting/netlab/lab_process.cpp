/*
 * Starts the lab's child processes with posix_spawnp, with their input from /dev/null and both
 * output streams on one descriptor. run_command reads a pipe to its end and then waits for the
 * child, while LabProcess points the child at a log file and returns at once. A LabProcess holds
 * its process id only until the child is reaped; running() and stop() both reap, store the exit
 * code and set the id to -1.
 */
#include "lab_process.hpp"

#include <chrono>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/wait_until.hpp"

extern char** environ;

namespace ruvo::netlab {
namespace {

// The pointers lead into argv's own strings, so argv must outlive the result; the closing null
// ends the list for posix_spawnp.
std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& argument : argv) out.push_back(const_cast<char*>(argument.c_str()));
    out.push_back(nullptr);
    return out;
}

pid_t spawn_with_output(const std::vector<std::string>& argv, int output_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 lose close-on-exec, so the child keeps 1 and 2 while the original
    // descriptor closes by itself.
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 2);
    auto arguments = c_arguments(argv);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

CommandOutcome run_command(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {-1, "pipe failed"};
    const pid_t pid = spawn_with_output(argv, fds[1]);
    ::close(fds[1]);
    CommandOutcome outcome;
    char buffer[4096];
    // Read before waiting: a child that fills the pipe would block and never exit. The end is seen
    // only because the parent closed its own write end above.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    if (pid < 0) return {-1, "cannot start " + argv.front()};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exit_code = exit_code_of(status);
    return outcome;
}

LabProcess::LabProcess(const std::vector<std::string>& argv, std::filesystem::path log) : log_(std::move(log)) {
    // Appends, so a caller that wants a fresh log must empty the file first. If the open fails,
    // pid_ stays -1 and running() is false.
    const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    pid_ = spawn_with_output(argv, fd);
    ::close(fd);
}

LabProcess::~LabProcess() { stop(); }

bool LabProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exit_code_ = exit_code_of(status);
    // The kernel may reuse a reaped id, so it is forgotten here and stop() cannot signal a
    // stranger.
    pid_ = -1;
    return false;
}

void LabProcess::stop() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    // miniupnpd removes its rules on TERM; a hung one is killed after a generous wait.
    (void)test::wait_until([&] { return !running(); }, std::chrono::seconds(5));
    if (running()) ::kill(pid_, SIGKILL);
    int status = 0;
    // Skipped when running() has already reaped the child during the wait; its exit code is then
    // kept.
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) exit_code_ = exit_code_of(status);
    pid_ = -1;
}

std::string LabProcess::log_text() const {
    std::ifstream in(log_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace ruvo::netlab

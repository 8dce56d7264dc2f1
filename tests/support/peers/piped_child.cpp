/*
 * Starts a program with posix_spawn and talks to it over two pipes. Output gathers in pending_
 * until a line is complete, then moves to seen_ as it is handed out, whichever method asked for
 * it. The child is reaped once: status_ records that, and from then on its pid is not signalled or
 * waited for again.
 */
#include "support/peers/piped_child.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ruvo::test {
namespace piped_child_detail {

// Close-on-exec keeps the pipe ends out of started programs; dup2 clears the flag on the copies at
// 0, 1 and 2. A child that inherited the write end of its own input would never see that input
// end.
void make_pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

}  // namespace piped_child_detail

PipedChild::PipedChild(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    int in[2];
    int out[2];
    piped_child_detail::make_pipe(in);
    piped_child_detail::make_pipe(out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawn returns the error number instead of setting errno. argv must hold at least the
    // program's path.
    const int failed = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    // The child's ends are closed here too: while this process held out[1], reading would never
    // reach the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // A constructor that throws gets no destructor call, so the remaining ends are closed by hand.
    if (failed != 0) {
        ::close(input_);
        ::close(output_);
        throw std::runtime_error("cannot start " + argv.front() + ": " + std::strerror(failed));
    }
    // A child that died must not kill the test with SIGPIPE on the next write.
    ::signal(SIGPIPE, SIG_IGN);
}

PipedChild::~PipedChild() {
    close_input();
    // With a status recorded the pid is already reaped and may belong to another process, so it is
    // left alone.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
    }
    if (output_ >= 0) ::close(output_);
}

void PipedChild::write(std::string_view bytes) {
    // A pipe may take only part of the bytes, so the rest is sent in further rounds. A child that
    // is gone shows up as EPIPE and throws.
    while (!bytes.empty()) {
        const auto n = ::write(input_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("write to the child: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PipedChild::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

std::optional<std::string> PipedChild::read_line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Buffered lines come before the deadline check, so even a limit of 0 returns one that is
        // already here.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            seen_.push_back(line);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || output_ < 0) return std::nullopt;
        pollfd ready{output_, POLLIN, 0};
        // A timeout or a signal goes back to the top, where the time left is worked out anew.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char block[4096];
        const auto n = ::read(output_, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(output_);
            output_ = -1;
            if (pending_.empty()) return std::nullopt;
            // Output ending without a line feed still yields its last line: after "a\nb" the
            // leftover "b" is completed here and returned next.
            pending_ += '\n';
            continue;
        }
        pending_.append(block, static_cast<std::size_t>(n));
    }
}

bool PipedChild::read_until(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The limit covers the whole search, not each line. Once it has passed, 0 still lets
        // buffered lines be searched.
        const auto line = read_line(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return false;
        if (line->find(text) != std::string::npos) return true;
    }
}

int PipedChild::wait(std::chrono::milliseconds limit) {
    if (status_) return *status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    // 0 means the child still runs. Lines drained below land in seen_ and are not returned by a
    // later read_line.
    while (::waitpid(pid_, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &raw, 0);
            break;
        }
        // Drain the output so a chatty child does not block on a full pipe while it ends.
        if (!read_line(std::chrono::milliseconds(20))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exit code 3 stays 3; death by SIGKILL (9) gives 128 + 9 = 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return *status_;
}

}  // namespace ruvo::test

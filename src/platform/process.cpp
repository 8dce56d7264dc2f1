/*
 * Owns a child process: signals it, waits for it and reaps it. ChildState caches the exit status,
 * and its mutex covers both reaping and signalling, because a pid can pass to a new process once
 * it has been reaped. wait() and wait_for() sleep without the mutex and leave the reaping to
 * try_wait(). A handle that goes away kills its child and waits for it, unless detach() was called
 * first.
 */
#include "platform/process.hpp"

#include <thread>

#include <poll.h>
#include <sys/wait.h>

#include "platform/child_state.hpp"

namespace ruvo::platform {
namespace detail {

// The caller must hold the mutex. A stored status is returned without another waitpid(), which has
// nothing to collect from a reaped child.
Result<std::optional<ExitStatus>> ChildState::reap_if_ended() {
    while (!status) {
        int raw = 0;
        const pid_t done = ::waitpid(pid, &raw, WNOHANG);
        if (done == 0) break;
        if (done == pid) status = ExitStatus::from_wait_status(raw);
        else if (errno != EINTR) return os_error();
    }
    return status;
}

}  // namespace detail

namespace {

// Sleeps until the child may have ended or `remaining` has passed.
void nap(const detail::ChildState& child, std::chrono::steady_clock::duration remaining) {
    using namespace std::chrono;
    // A pidfd becomes readable when the child ends, so the sleep stops right then; without one,
    // the naps last 5 ms at most. Waking early only costs wait_for() another round.
    if (child.pidfd) {
        pollfd ready{child.pidfd.get(), POLLIN, 0};
        const auto ms = ceil<milliseconds>(remaining).count();
        ::poll(&ready, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
    } else {
        std::this_thread::sleep_for(std::min<steady_clock::duration>(remaining, 5ms));
    }
}

}  // namespace

Process::Process(std::unique_ptr<detail::ChildState> state) : state_(std::move(state)) {}

Process::Process(Process&&) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
    // Without this test, a self-assignment would kill the child it is meant to keep.
    if (this != &other) {
        end_child();
        state_ = std::move(other.state_);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

Process::~Process() { end_child(); }

void Process::end_child() {
    // Empty after a move or detach(), which leaves nothing to end. Otherwise the kill comes first,
    // or wait() would block until the child ended by itself.
    if (!state_) return;
    (void)kill();
    (void)wait();
    state_.reset();
}

Result<detail::ChildState*> Process::state() const {
    if (!state_) return fail("The process handle no longer holds a process.");
    return state_.get();
}

pid_t Process::pid() const { return state_ ? state_->pid : -1; }

int Process::pidfd() const { return state_ ? state_->pidfd.get() : -1; }

// The exchange leaves none behind, so a second take gets nothing; a moved-from optional would
// still count as holding a pipe.
std::optional<PipeWriter> Process::take_stdin() { return std::exchange(stdin_, std::nullopt); }
std::optional<PipeReader> Process::take_stdout() { return std::exchange(stdout_, std::nullopt); }
std::optional<PipeReader> Process::take_stderr() { return std::exchange(stderr_, std::nullopt); }

Result<ExitStatus> Process::wait() {
    auto child = state();
    if (!child) return fail(child.error());
    while (true) {
        if (auto ended = try_wait(); !ended || *ended) {
            if (!ended) return fail(ended.error());
            return **ended;
        }
        // Wait without reaping, so that the reap happens under the mutex.
        siginfo_t info{};
        // Blocks with no lock held, so other threads can still signal the child. Once it has
        // ended, the try_wait() of the next round collects the status.
        if (::waitid(P_PID, static_cast<id_t>((*child)->pid), &info, WEXITED | WNOWAIT) == 0) {
            continue;
        }
        if (errno == EINTR) continue;
        const int error = errno;
        const std::lock_guard lock((*child)->mutex);
        // Another thread's wait reaped it in the meantime.
        if (error == ECHILD && (*child)->status) return *(*child)->status;
        return os_error(error);
    }
}

Result<std::optional<ExitStatus>> Process::wait_for(std::chrono::milliseconds time_limit) {
    auto child = state();
    if (!child) return fail(child.error());
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    while (true) {
        // Checked before the time, so a limit of 0 still reports a child that has already ended.
        auto ended = try_wait();
        if (!ended || *ended) return ended;
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
        nap(**child, remaining);
    }
}

Result<std::optional<ExitStatus>> Process::try_wait() {
    auto child = state();
    if (!child) return fail(child.error());
    const std::lock_guard lock((*child)->mutex);
    return (*child)->reap_if_ended();
}

Result<void> Process::send_signal(int signal) { return signal_child(signal, true); }

Result<void> Process::signal_alone(int signal) { return signal_child(signal, false); }

Result<void> Process::signal_child(int signal, bool whole_job) {
    auto child = state();
    if (!child) return fail(child.error());
    auto& state = **child;
    const std::lock_guard lock(state.mutex);
    // A reaped child counts as success and nothing is sent, not even to the rest of its job.
    if (state.status) return {};
    // A leader that has since moved to another group is still reached by its pid.
    if (whole_job && state.leads_job && ::kill(-state.pid, signal) == 0) return {};
    if (::kill(state.pid, signal) != 0 && errno != ESRCH) return os_error();
    return {};
}

void Process::detach() {
    if (!state_) return;
    // Taking the state out leaves the handle empty, so its destructor no longer kills the child.
    const auto child = std::move(state_);
    const std::lock_guard lock(child->mutex);
    if (child->status) return;
    // Someone has to reap it when it ends; a thread that does nothing else is the cheapest.
    std::thread([pid = child->pid] {
        // Works on a copy of the pid, since the state is destroyed when detach() returns.
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace ruvo::platform

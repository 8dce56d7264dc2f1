#include "app/roles/stop_signals.hpp"

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace ruvo::app {
namespace {

// The handler only writes the signal's number into this pipe; the forwarder thread reads it.
int signal_pipe_write = -1;

void note_signal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(signal_pipe_write, &number, 1);
    errno = saved;
}

}  // namespace

StopSignalForwarder& StopSignalForwarder::start() {
    static StopSignalForwarder* const forwarder = [] {
        // Never freed: the thread may take a signal while the process runs its exit handlers.
        auto* created = new StopSignalForwarder;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return created;  // no forwarding; signals act as usual
        signal_pipe_write = ends[1];
        std::thread([created, read_end = ends[0]] {
            unsigned char number = 0;
            while (true) {
                const auto got = ::read(read_end, &number, 1);
                if (got == 1) created->take(number);
                if (got == 0 || (got < 0 && errno != EINTR)) return;
            }
        }).detach();
        struct sigaction action = {};
        action.sa_handler = note_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
        return created;
    }();
    return *forwarder;
}

void StopSignalForwarder::set_target(platform::Process* child) {
    const std::lock_guard lock(mutex_);
    target_ = child;
    if (target_ != nullptr && pending_) (void)target_->send_signal(*pending_);
}

std::optional<int> StopSignalForwarder::wait_for_stop(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, pause, [&] { return pending_.has_value(); });
    return pending_;
}

void StopSignalForwarder::take(int signal) {
    const std::lock_guard lock(mutex_);
    if (target_ != nullptr) {
        (void)target_->send_signal(signal);
        return;
    }
    pending_ = signal;
    stopped_.notify_all();
}

}  // namespace ruvo::app

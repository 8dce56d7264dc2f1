#include "app/roles/stop_signals.hpp"

#include <csignal>
#include <thread>

namespace ruvo::app {
namespace {

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

}  // namespace

StopSignalForwarder& StopSignalForwarder::start() {
    static StopSignalForwarder* const forwarder = [] {
        // Never freed: the thread may take a signal while the process runs its exit handlers.
        auto* created = new StopSignalForwarder;
        const sigset_t set = stop_signals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([created, set] {
            while (true) {
                int signal = 0;
                if (sigwait(&set, &signal) == 0) created->take(signal);
            }
        }).detach();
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

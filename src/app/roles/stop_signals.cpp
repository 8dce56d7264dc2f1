#include "app/roles/stop_signals.hpp"

#include "platform/stop_signals.hpp"

namespace ruvo::app {

StopSignalForwarder& StopSignalForwarder::start() {
    // Never freed: the catcher's thread may take a signal while the process runs its exit handlers.
    static StopSignalForwarder* const forwarder = [] {
        auto* created = new StopSignalForwarder;
        platform::take_stop_signals([created](int signal) { created->take(signal); });
        return created;
    }();
    return *forwarder;
}

void StopSignalForwarder::set_target(platform::Process* child) {
    const std::lock_guard lock(mutex_);
    target_ = child;
    if (target_ != nullptr && pending_) (void)target_->signal_alone(*pending_);
}

std::optional<int> StopSignalForwarder::wait_for_stop(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, pause, [&] { return pending_.has_value(); });
    return pending_;
}

void StopSignalForwarder::take(int signal) {
    const std::lock_guard lock(mutex_);
    if (target_ != nullptr) {
        // The application alone: it ends the way closing its window does, and stops what it
        // started in its job (the local server with its stop command) on its own.
        (void)target_->signal_alone(signal);
        return;
    }
    pending_ = signal;
    stopped_.notify_all();
}

}  // namespace ruvo::app

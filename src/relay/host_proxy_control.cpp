/*
 * Coordinates the starter, the stopper and the ending session through a running flag, a generation
 * and two slots. A stop raises the generation before it signals, so a session that reaches finish
 * afterwards is stale and sends no event of its own. Cancel signals are moved out under their
 * mutex and completed after it is released.
 */
#include "relay/host_proxy_control.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "relay/tunnel_bytes.hpp"

namespace ruvo::relay {

void ProxyControl::put_cancel(std::unique_ptr<CancelSender> cancel) {
    std::unique_ptr<CancelSender> old;
    {
        std::lock_guard lock(cancel_mutex_);
        old = std::exchange(cancel_, std::move(cancel));
    }
    // An old signal completes outside the lock, for its own session.
}

void ProxyControl::put_task(std::unique_ptr<ProxyTask> task) {
    std::lock_guard lock(task_mutex_);
    // Replacing a task does not abort the old one.
    task_ = std::move(task);
}

void ProxyControl::clear_slots(std::uint64_t generation) {
    if (!current(generation)) return;
    std::unique_ptr<ProxyTask> task;
    {
        std::lock_guard lock(task_mutex_);
        task = std::move(task_);
    }
    std::unique_ptr<CancelSender> cancel;
    {
        std::lock_guard lock(cancel_mutex_);
        // Going out of scope completes this signal, after both locks are released.
        cancel = std::move(cancel_);
    }
}

void ProxyControl::emit_stopped(core::AppHandle& app, std::string_view reason) const {
    auto sent = app.emit(stopped_event_, write_proxy_reason_payload(reason));
    if (!sent) fmt::print(stderr, "{} Failed to emit {}: {}\n", prefix_, stopped_event_, sent.error());
}

void ProxyControl::finish(core::AppHandle& app, std::uint64_t generation, std::string_view reason) {
    // With session 1 running, a stop makes the generation 2 and the next start 3. If session 1
    // ends only then, clearing the flag or slots would hit session 3.
    if (current(generation)) {
        running_ = false;
        clear_slots(generation);
        emit_stopped(app, reason);
        fmt::print("{} Stopped ({}) gen={}\n", prefix_, reason, generation);
    } else {
        fmt::print("{} Stale supervisor exit ({}) gen={}. Skipped cleanup\n", prefix_, reason, generation);
    }
}

void ProxyControl::stop(core::AppHandle& app) {
    ++generation_;
    std::unique_ptr<CancelSender> cancel;
    {
        std::lock_guard lock(cancel_mutex_);
        cancel = std::move(cancel_);
    }
    if (cancel) {
        cancel->send();
        fmt::print("{} Cancel requested\n", prefix_);
    }
    std::unique_ptr<ProxyTask> task;
    {
        std::lock_guard lock(task_mutex_);
        task = std::move(task_);
    }
    if (task) {
        // The session gets a moment to end by itself before it is made to.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        task->abort();
    }
    running_ = false;
    // Sent even when both slots were empty, so a stop is always followed by an attempt to report
    // it.
    emit_stopped(app, "stopped");
}

}  // namespace ruvo::relay

#pragma once
// The control state each LAN-world proxy has one of: the running flag, the generation, the
// current session's cancel signal and task, and the stop procedure over them. A session cleans
// up only while the generation is still its own, so a late end changes nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/app_handle.hpp"

namespace ruvo::relay {

// The sending end of a one-shot cancel signal: sending it and dropping it both complete it.
class CancelSender {
public:
    explicit CancelSender(std::function<void()> complete) : complete_(std::move(complete)) {}
    ~CancelSender() { send(); }
    CancelSender(const CancelSender&) = delete;
    CancelSender& operator=(const CancelSender&) = delete;
    void send() {
        if (auto complete = std::exchange(complete_, nullptr)) complete();
    }

private:
    std::function<void()> complete_;
};

// A session's task as its starter holds it: dropping it leaves the task running, abort makes
// it wind down at once.
class ProxyTask {
public:
    explicit ProxyTask(std::function<void()> abort) : abort_(std::move(abort)) {}
    void abort() {
        if (auto abort = std::exchange(abort_, nullptr)) abort();
    }

private:
    std::function<void()> abort_;
};

class ProxyControl {
public:
    // "[Host TCP Proxy]" and "host-proxy-stopped".
    ProxyControl(std::string_view prefix, std::string_view stopped_event) : prefix_(prefix), stopped_event_(stopped_event) {}

    // False when a proxy runs already.
    bool claim() {
        bool idle = false;
        return running_.compare_exchange_strong(idle, true);
    }
    void release() { running_ = false; }
    bool running() const { return running_; }
    std::uint64_t next_generation() { return ++generation_; }
    bool current(std::uint64_t generation) const { return generation_ == generation; }

    void put_cancel(std::unique_ptr<CancelSender> cancel);
    void put_task(std::unique_ptr<ProxyTask> task);
    // Drops both slots' contents (the task is not aborted) while `generation` is current.
    void clear_slots(std::uint64_t generation);

    void emit_stopped(core::AppHandle& app, std::string_view reason) const;
    // A session's end: the cleanup and the event while current, else the stale line.
    void finish(core::AppHandle& app, std::uint64_t generation, std::string_view reason);
    // Cancels and aborts whatever runs, then reports "stopped", also when nothing ran.
    void stop(core::AppHandle& app);

private:
    std::string_view prefix_;
    std::string_view stopped_event_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> generation_{0};
    std::mutex cancel_mutex_;
    std::unique_ptr<CancelSender> cancel_;
    std::mutex task_mutex_;
    std::unique_ptr<ProxyTask> task_;
};

}  // namespace ruvo::relay

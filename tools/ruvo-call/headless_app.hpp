#pragma once
// An application without windows on screen for ruvo-call: a "main" window record, events kept
// in the order they were sent, work for the main thread queued until the tool's own thread
// runs it, and the per-user folders the launcher itself would use.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_handle.hpp"

namespace ruvo::tools {

struct SentEvent {
    std::string window;  // empty when sent to every window
    std::string name;
    std::string payload_json;
};

class HeadlessApp : public core::AppHandle, public std::enable_shared_from_this<HeadlessApp> {
public:
    explicit HeadlessApp(std::shared_ptr<const core::ManagedStates> states) : states_(std::move(states)) {}

    // Kept, then heard by the core-side listeners.
    Result<void> emit(std::string_view event, std::string payload_json) override;
    std::uint64_t listen(std::string event, core::EventHandler handler) override;
    void unlisten(std::uint64_t id) override;
    std::shared_ptr<core::WindowHandle> find_window(std::string_view label) override;
    // Refused: nothing here can show a page.
    Result<std::shared_ptr<core::WindowHandle>> open_web_window(core::WebWindowSettings settings) override;
    void run_on_main_thread(std::function<void()> task) override;
    Result<void> allow_asset_path(const std::filesystem::path& path, bool recursive) override;
    void request_exit(int code) override;
    std::optional<std::filesystem::path> app_data_dir() const override;
    std::shared_ptr<const core::ManagedStates> managed_states() const override { return states_; }

    std::shared_ptr<core::WindowHandle> main_window();

    // Runs queued main-thread work on this thread until `done` holds.
    void run_main_thread_until(const std::function<bool()>& done);
    // Wakes run_main_thread_until to look at its condition again.
    void wake();

    void record_event(std::string window, std::string_view name, std::string payload_json);
    std::vector<SentEvent> events() const;

private:
    mutable std::mutex mutex_;
    core::EventListeners listeners_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> main_queue_;
    std::vector<SentEvent> events_;
    std::shared_ptr<core::WindowHandle> main_window_;
    std::shared_ptr<const core::ManagedStates> states_;
};

}  // namespace ruvo::tools

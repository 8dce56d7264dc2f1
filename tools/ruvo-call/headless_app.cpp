/*
 * Stands in for the desktop app where nothing is shown: window actions succeed without effect, and
 * events are recorded to be read later. Any thread may queue tasks, which run on the thread that
 * calls run_main_thread_until. One mutex guards the task queue, the event list and the main
 * window.
 */
#include "headless_app.hpp"

#include "core/folders.hpp"
#include "platform/known_folders.hpp"

namespace ruvo::tools {
namespace {

// Holds the app weakly because the app owns the window, and a strong pointer back would keep both
// alive forever. Once the app is gone, emitted events are dropped.
class HeadlessWindow : public core::WindowHandle {
public:
    explicit HeadlessWindow(std::weak_ptr<HeadlessApp> app) : app_(std::move(app)) {}
    std::string label() const override { return "main"; }
    Result<void> show() override { return {}; }
    Result<void> minimize() override { return {}; }
    Result<void> unminimize() override { return {}; }
    Result<void> set_focus() override { return {}; }
    Result<void> close() override { return {}; }
    Result<void> destroy() override { return {}; }
    Result<void> emit(std::string_view event, std::string payload_json) override {
        if (auto app = app_.lock()) app->record_event("main", event, std::move(payload_json));
        return {};
    }

private:
    std::weak_ptr<HeadlessApp> app_;
};

}  // namespace

Result<void> HeadlessApp::emit(std::string_view event, std::string payload_json) {
    // Recorded before the listeners run, so events they send in turn are listed after this one.
    record_event({}, event, payload_json);
    listeners_.notify(event, payload_json);
    return {};
}

std::uint64_t HeadlessApp::listen(std::string event, core::EventHandler handler) {
    return listeners_.add(std::move(event), std::move(handler));
}

void HeadlessApp::unlisten(std::uint64_t id) { listeners_.remove(id); }

std::shared_ptr<core::WindowHandle> HeadlessApp::find_window(std::string_view label) {
    return label == "main" ? main_window() : nullptr;
}

std::shared_ptr<core::WindowHandle> HeadlessApp::main_window() {
    std::lock_guard lock(mutex_);
    // Made on first use, since weak_from_this gives a usable pointer only once a shared_ptr owns
    // the app.
    if (!main_window_) main_window_ = std::make_shared<HeadlessWindow>(weak_from_this());
    return main_window_;
}

Result<std::shared_ptr<core::WindowHandle>> HeadlessApp::open_web_window(core::WebWindowSettings settings) {
    return fail("ruvo-call shows no windows, so it cannot open the window " + settings.label);
}

void HeadlessApp::run_on_main_thread(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        main_queue_.push_back(std::move(task));
    }
    wake_.notify_all();
}

Result<void> HeadlessApp::allow_asset_path(const std::filesystem::path&, bool) { return {}; }

// Does not end the process; the request appears among the events with its code.
void HeadlessApp::request_exit(int code) { record_event({}, "(exit requested)", std::to_string(code)); }

std::optional<std::filesystem::path> HeadlessApp::app_data_dir() const {
    auto base = platform::app_data_dir();
    if (!base) return std::nullopt;
    return *base / core::app_folder_name;
}

void HeadlessApp::run_main_thread_until(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    while (true) {
        while (!main_queue_.empty()) {
            auto task = std::move(main_queue_.front());
            main_queue_.pop_front();
            // Tasks run unlocked because they may queue more tasks or record events, which take
            // the same mutex.
            lock.unlock();
            task();
            lock.lock();
        }
        lock.unlock();
        // Asked only once the queue has been emptied, and without the lock, so `done` may call
        // methods that take it.
        if (done()) return;
        lock.lock();
        // The limit makes sure `done` is asked again after 50 ms even if no task arrives.
        wake_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !main_queue_.empty(); });
    }
}

void HeadlessApp::wake() { wake_.notify_all(); }

void HeadlessApp::record_event(std::string window, std::string_view name, std::string payload_json) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::move(window), std::string(name), std::move(payload_json)});
}

std::vector<SentEvent> HeadlessApp::events() const {
    std::lock_guard lock(mutex_);
    // A copy made under the lock, so later events do not change what the caller holds.
    return events_;
}

}  // namespace ruvo::tools

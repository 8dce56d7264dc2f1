#pragma once
// An AppHandle for tests: records events, asset grants and exit requests; windows are plain
// records that count what was asked of them. Web windows keep their settings, and a test plays
// what the user and the window framework would do: navigations, a close by hand, a window that
// will not go.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"

namespace ruvo::test {

struct RecordedEvent {
    std::string window;  // empty when sent to every window
    std::string name;
    std::string payload_json;
};

class RecordingAppHandle;

class RecordingWindow : public core::WindowHandle {
public:
    explicit RecordingWindow(std::string label, std::vector<RecordedEvent>* events, std::mutex* mutex,
                             RecordingAppHandle* owner = nullptr, bool web = false)
        : label_(std::move(label)), events_(events), mutex_(mutex), owner_(owner), web_(web) {}
    std::string label() const override { return label_; }
    Result<void> show() override { ++shown; return {}; }
    Result<void> minimize() override { ++minimized; return {}; }
    Result<void> unminimize() override { ++unminimized; return {}; }
    Result<void> set_focus() override { ++focused; return {}; }
    // Counted; a web window then goes with its close request.
    Result<void> close() override;
    // Counted; the window goes (destroyed event only) unless `stays_after_destroy`.
    Result<void> destroy() override;
    Result<void> emit(std::string_view event, std::string payload_json) override;
    // Keeps the image, or refuses it while `refuse_icon` is set.
    Result<void> set_icon(const core::RgbaImage& image) override;
    std::optional<core::RgbaImage> icon() const;

    std::atomic<int> shown{0}, minimized{0}, unminimized{0}, focused{0}, closed{0}, destroyed{0}, icons_set{0};
    // The screen this window reports (none by default, as on a headless backend), and where
    // it was asked to go.
    void set_monitors(std::optional<core::MonitorInfo> current, std::vector<core::MonitorInfo> available,
                      std::optional<core::MonitorInfo> primary);
    Result<std::optional<core::MonitorInfo>> current_monitor() override;
    Result<std::vector<core::MonitorInfo>> available_monitors() override;
    Result<std::optional<core::MonitorInfo>> primary_monitor() override;
    Result<void> set_physical_size(std::uint32_t width, std::uint32_t height) override;
    Result<void> set_physical_position(std::int32_t x, std::int32_t y) override;
    std::optional<core::ScreenRect> physical_place() const;

    std::atomic<bool> refuse_icon{false};
    std::atomic<bool> stays_after_destroy{false};  // a window that never goes

private:
    std::string label_;
    std::vector<RecordedEvent>* events_;
    std::mutex* mutex_;
    RecordingAppHandle* owner_;
    bool web_;
    std::optional<core::RgbaImage> icon_;
    std::optional<core::MonitorInfo> current_;
    std::vector<core::MonitorInfo> available_;
    std::optional<core::MonitorInfo> primary_;
    std::optional<core::ScreenRect> place_;
};

class RecordingAppHandle : public core::AppHandle {
public:
    explicit RecordingAppHandle(std::optional<std::filesystem::path> app_data = std::nullopt)
        : app_data_(std::move(app_data)) {}

    // Recorded, then heard by the core-side listeners, as the shell does.
    Result<void> emit(std::string_view event, std::string payload_json) override;
    std::uint64_t listen(std::string event, core::EventHandler handler) override;
    void unlisten(std::uint64_t id) override;
    // A page's event: heard by the listeners on this thread, not recorded.
    void deliver(std::string_view event, const std::string& payload_json);
    // While a text is set, every event is refused with it and not recorded.
    void refuse_events(std::optional<std::string> text);
    // Counted, so a test can wait until the code under test has looked a number of times.
    std::shared_ptr<core::WindowHandle> find_window(std::string_view label) override;
    // Refused while refuse_web_windows holds a text; else a web window record opens.
    Result<std::shared_ptr<core::WindowHandle>> open_web_window(core::WebWindowSettings settings) override;
    void run_on_main_thread(std::function<void()> task) override { task(); }
    // Records every path; refused with the text while refuse_asset_paths holds one.
    Result<void> allow_asset_path(const std::filesystem::path& path, bool recursive) override;
    void refuse_asset_paths(std::optional<std::string> text);
    void request_exit(int code) override;
    std::optional<std::filesystem::path> app_data_dir() const override { return app_data_; }
    // Records every address asked for; refused with the text while refuse_urls holds one.
    Result<void> open_url(std::string_view url) override;
    void refuse_urls(std::optional<std::string> text);
    std::vector<std::string> opened_urls() const;
    // The program's folder unless a test sets another.
    Result<std::filesystem::path> resource_dir() const override;
    void set_resource_dir(std::optional<std::filesystem::path> dir);
    // Empty until a test manages states in it.
    std::shared_ptr<const core::ManagedStates> managed_states() const override { return states_; }
    core::ManagedStates& states() { return *states_; }

    // Opens a window record of an app page, unless a window of that label is open.
    Result<std::shared_ptr<core::WindowHandle>> open_app_window(core::AppWindowSettings settings) override;
    std::vector<core::AppWindowSettings> app_window_requests() const;
    // Runs on the new app window right after it opened (a shutdown that begins then, say).
    void on_app_window_opened(std::function<void(RecordingWindow&)> hook);

    // Opens a window with this label for find_window.
    std::shared_ptr<RecordingWindow> open_window(std::string label);

    // Web windows: the settings of every opening asked for, refused ones included.
    std::vector<core::WebWindowSettings> web_window_requests() const;
    void refuse_web_windows(std::optional<std::string> text);
    std::shared_ptr<RecordingWindow> web_window(std::string_view label) const;
    // Asks the open web window's navigation handler; nothing when no such window is open.
    std::optional<bool> navigate(std::string_view label, std::string_view url);
    // The user closes the window: its close request, then its end.
    void close_by_hand(std::string_view label);
    // The window goes (when it is still the one open under its label) and its handler hears it.
    void window_goes(const RecordingWindow& window, bool close_requested);

    std::vector<RecordedEvent> events() const;
    // Forgets the events recorded so far.
    void clear_events();
    std::vector<std::string> event_names() const;
    std::vector<std::pair<std::filesystem::path, bool>> allowed_paths() const;
    std::vector<int> exit_requests() const;
    int window_lookups() const { return lookups_; }

private:
    mutable std::mutex mutex_;
    core::EventListeners listeners_;
    std::atomic<int> lookups_{0};
    std::optional<std::filesystem::path> app_data_;
    std::shared_ptr<core::ManagedStates> states_ = std::make_shared<core::ManagedStates>();
    std::vector<RecordedEvent> events_;
    std::vector<std::pair<std::filesystem::path, bool>> allowed_;
    std::optional<std::string> asset_refusal_;
    std::vector<int> exits_;
    std::map<std::string, std::shared_ptr<RecordingWindow>, std::less<>> windows_;
    std::vector<core::WebWindowSettings> web_requests_;
    std::map<std::string, core::WebWindowSettings, std::less<>> web_settings_;  // of open web windows
    std::optional<std::string> web_refusal_;
    std::optional<std::string> event_refusal_;
    std::vector<std::string> urls_;
    std::optional<std::string> url_refusal_;
    std::optional<std::filesystem::path> resource_dir_;
    std::vector<core::AppWindowSettings> app_requests_;
    std::function<void(RecordingWindow&)> app_window_opened_;
};

}  // namespace ruvo::test

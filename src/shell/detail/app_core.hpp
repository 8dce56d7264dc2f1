#pragma once
// The shell's state and logic behind App, Window and the backends: windows by label, pages and
// their events, the access check and routing of calls, the exit sequence.

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell/detail/backend.hpp"

namespace ruvo::shell::detail {

class AppCore : public BackendHost, public std::enable_shared_from_this<AppCore> {
public:
    explicit AppCore(ShellConfig config);
    ~AppCore() override;

    // Building.
    Result<void> start_backend();
    Result<void> set_up_plugins(App& app, std::vector<std::unique_ptr<Plugin>> plugins);
    Result<void> open_configured_windows();
    void set_hooks(SetupHook setup, WindowEventHook window_event);
    void set_steps_in_loop(std::vector<SetupStep> steps);
    Result<void> run_setup_hook();

    int run(RunEventHook on_run_event);

    // Any thread.
    void post(std::function<void()> task);
    void emit(std::string_view event, std::string payload_json, std::optional<std::string_view> window = {});
    std::uint64_t listen(std::string event, std::function<void(const std::string&)> handler);
    void unlisten(std::uint64_t id);
    void request_exit(std::optional<int> code, bool restart = false);
    void request_restart();
    std::shared_ptr<Window> window(std::string_view label);
    std::vector<std::string> window_labels() const;
    bool has_window(std::string_view label) const;
    // Runs `action` on the window on the main thread; fails when no such window is open.
    Result<void> with_window(std::string_view label, std::function<void(BackendWindow&)> action);
    // Runs `action` on the main thread and waits for it (at once when called there).
    Result<void> with_window_waiting(std::string_view label, std::function<void(BackendWindow&)> action);
    Result<WindowState> window_state(std::string_view label) const;
    Result<bool> window_shows_icon(std::string_view label) const;
    Result<std::string> page_address(std::string_view label);
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
    void when_started(std::function<void()> task);

    // Main thread.
    Result<std::shared_ptr<Window>> open_window(WindowOptions window_options);
    void close_window(const std::string& label, bool ask_hook);

    ShellConfig& config() { return config_; }
    StateRegistry& states() { return states_; }
    AssetScope& scope() { return scope_; }
    std::vector<std::string> plugin_names() const;
    std::atomic<bool> handed_over{false};

    // BackendHost.
    AssetResponse serve_app_asset(const AssetRequest& request) override;
    const AssetScope& asset_scope() const override { return scope_; }
    void deliver_call(IncomingCall call) override;
    PageRegistry& pages() override { return pages_; }
    std::string bridge_script(BridgeSettings settings) const override;
    PageFeatures page_features() const override { return features_; }
    void close_requested(const std::string& label) override { close_window(label, true); }
    void window_gone(const std::string& label) override;
    void open_externally(const std::string& url) override;

private:
    struct OpenWindow {
        std::unique_ptr<BackendWindow> native;
        std::shared_ptr<Window> handle;
        std::function<void(core::WindowEventKind)> on_event;  // the window's own handler
    };
    std::function<void(core::WindowEventKind)> own_event_handler(std::string_view label) const;
    void route(IncomingCall call);
    void route_shell_command(CommandCall call);
    void forget_window(const std::string& label, std::unique_ptr<BackendWindow>& native);
    void exit_requested(std::optional<int> code, bool restart = false);
    void finish(int code);
    void notify_listeners(std::string_view event, const std::string& payload_json);
    void start_restart();
    void run_next_step();
    void start_steps_after_first_call(std::chrono::milliseconds at_most);
    void start_waiting_steps();
    void started();

    ShellConfig config_;
    std::unique_ptr<Backend> backend_;
    PageRegistry pages_;
    AssetScope scope_;
    StateRegistry states_;
    App* app_ = nullptr;
    std::vector<std::unique_ptr<Plugin>> areas_;    // the shell's own areas, then the plugins
    std::vector<std::string> plugin_names_;
    PageFeatures features_;
    SetupHook setup_hook_;
    WindowEventHook window_event_hook_;
    RunEventHook run_event_hook_;
    std::thread::id main_thread_ = std::this_thread::get_id();

    mutable std::mutex windows_mutex_;
    std::map<std::string, OpenWindow, std::less<>> windows_;

    core::EventListeners listeners_;

    // Main thread. Until the last in-loop step has run, calls and when_started tasks wait here.
    std::deque<SetupStep> steps_in_loop_;
    bool started_ = true;
    std::vector<std::function<void()>> waiting_for_start_;
    // Any thread: set while the steps wait for a page's first call; whoever clears it starts them.
    std::atomic<bool> steps_wait_for_page_{false};
    std::atomic<bool> page_called_{false};
    std::jthread steps_fallback_;  // starts them if no page calls in time

    bool exiting_ = false;  // main thread
    int exit_code_ = 0;
    std::atomic<bool> restart_pending_{false};
};

// The kind asked for, else the one RUVO_SHELL names (desktop by default).
BackendKind chosen_backend(std::optional<BackendKind> kind);

// The shell's own command areas: app, event, window.
std::vector<std::unique_ptr<Plugin>> make_core_areas(AppCore& core);

}  // namespace ruvo::shell::detail

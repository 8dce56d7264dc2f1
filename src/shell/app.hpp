#pragma once
// The application: plugins, managed states, windows by label, events, the main thread, exit.
//
//     AppBuilder builder(std::move(config));
//     builder.plugin(single_instance(on_second_instance)).plugin(deep_link({"ruvo"}));
//     builder.manage(std::make_shared<OAuthState>());
//     builder.setup(setup_hook).on_window_event(on_window_event);
//     builder.setup_in_loop(later_steps);    // run once the loop runs; calls wait for them
//     auto app = builder.build();            // windows open, then the setup hook runs
//     return (*app)->run(on_run_event);      // the exit code

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "shell/config.hpp"
#include "shell/hooks.hpp"
#include "shell/plugin.hpp"
#include "shell/state_registry.hpp"
#include "shell/window.hpp"

namespace ruvo::shell {

class App;
class AssetScope;

namespace detail {
class AppCore;
}

using SetupHook = std::function<Result<void>(App&)>;
using SetupStep = std::function<void(App&)>;
using WindowEventHook = std::function<void(Window&, WindowEvent&)>;
using RunEventHook = std::function<void(App&, RunEvent&)>;

class App : public core::AppHandle {
public:
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the event loop on this thread (the one that built the application) until the
    // application exits; returns the exit code. A start that handed its arguments to a running
    // instance returns 0 at once.
    int run(RunEventHook on_run_event = {});

    // core::AppHandle, usable from any thread.
    Result<void> emit(std::string_view event, std::string payload_json) override;
    std::shared_ptr<core::WindowHandle> find_window(std::string_view label) override;
    // Posted to the main thread unless called there; waits for the window.
    Result<std::shared_ptr<core::WindowHandle>> open_web_window(core::WebWindowSettings settings) override;
    Result<std::shared_ptr<core::WindowHandle>> open_app_window(core::AppWindowSettings settings) override;
    void run_on_main_thread(std::function<void()> task) override;
    Result<void> allow_asset_path(const std::filesystem::path& path, bool recursive) override;
    void request_exit(int code) override;
    std::optional<std::filesystem::path> app_data_dir() const override;
    // Through the configured URL launcher; http and https addresses only.
    Result<void> open_url(std::string_view url) override;
    // The states with a managed_state_name, as commands get them.
    std::shared_ptr<const core::ManagedStates> managed_states() const override;

    // The window with this label, if open.
    std::shared_ptr<Window> window(std::string_view label);
    std::vector<std::string> window_labels() const;
    // Opens a window at run time; on the main thread only. Fails for a label in use or one
    // outside [A-Za-z0-9-/:_].
    Result<std::shared_ptr<Window>> open_window(WindowOptions window_options);
    // Sends an event to the pages of one window.
    Result<void> emit_to(std::string_view label, std::string_view event, std::string payload_json);

    // Core-side listeners of events, whether the core or a page sent them; called on the
    // sender's thread.
    std::uint64_t listen(std::string event, core::EventHandler handler) override;
    void unlisten(std::uint64_t id) override;

    StateRegistry& states();
    template <class T>
    T& state() {
        return states().get<T>();
    }

    const ShellConfig& config() const;
    AssetScope& asset_scope();
    bool on_main_thread() const;
    // Where a browser opens the window's page. Headless: a fresh one-time address.
    Result<std::string> page_address(std::string_view label);
    // Names of the plugins in the order they were set up.
    std::vector<std::string> plugin_names() const;
    // True when a running instance took this start's arguments.
    bool handed_over() const;
    void mark_handed_over();
    // Exits through the usual request (which the run-event hook may hold back), then starts
    // the restart command once the instance socket is released.
    void restart();
    // Runs `task` on the main thread once every in-loop setup step has run (at once when they
    // have); dropped when the loop ends first.
    void when_started(std::function<void()> task);

private:
    friend class AppBuilder;
    explicit App(std::shared_ptr<detail::AppCore> core);
    // Opens on the window thread and waits for it there when called from another.
    Result<std::shared_ptr<core::WindowHandle>> open_on_main_thread(WindowOptions options);
    std::shared_ptr<detail::AppCore> core_;
};

// Opens the display ahead of AppBuilder::build, which then finds it open: the window system's
// start is the longest step before a window can show, and it need not wait for the rest of the
// configuration. Main thread; the headless backend needs nothing. A failure is left to build.
void prepare_backend(std::optional<BackendKind> kind);

class AppBuilder {
public:
    explicit AppBuilder(ShellConfig config);
    ~AppBuilder();
    AppBuilder(AppBuilder&&) noexcept;

    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> state) {
        states().manage(std::move(state));
        return *this;
    }
    AppBuilder& setup(SetupHook hook);
    // Start-up work the first screen does not need. The steps run in order inside the event loop,
    // one at a time whenever the loop has nothing else to do, so the pages load meanwhile; calls
    // from pages that arrive before the last step has run wait for it, in their order.
    AppBuilder& setup_in_loop(std::vector<SetupStep> steps);
    AppBuilder& on_window_event(WindowEventHook hook);

    // Sets the plugins up in order, opens the configured windows, then runs the setup hook.
    Result<std::unique_ptr<App>> build();

private:
    StateRegistry& states();
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace ruvo::shell

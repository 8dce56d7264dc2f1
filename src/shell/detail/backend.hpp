#pragma once
// The seam between the shell's logic and a way of showing pages: the desktop (GTK and WebKit)
// or the headless loopback server. Backends own their transport; everything they hear from
// pages goes through BackendHost.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/asset_scope.hpp"
#include "shell/call.hpp"
#include "shell/config.hpp"
#include "shell/detail/pages.hpp"
#include "shell/plugin.hpp"
#include "shell/window.hpp"

namespace ruvo::shell::detail {

// A call as a transport received it, before any check.
struct IncomingCall {
    std::string invoke_key;
    std::string command;
    CallPayload payload;
    CallHeaders headers;
    bool local_origin = false;  // the engine-reported origin is the app origin
    std::string origin_url;
    std::function<void(Outcome)> reply;  // any thread, exactly once
};

// What a page's bridge script is told.
struct BridgeSettings {
    std::string invoke_key;
    std::string ipc_base;     // command name appended, percent-encoded
    std::string events_url;   // empty: events are pushed into the page
    std::string files_base;   // file path appended, percent-encoded
    PageFeatures features;
    std::map<std::string, std::string> page_settings;
};

class BackendHost {
public:
    virtual ~BackendHost() = default;
    // Any thread.
    virtual AssetResponse serve_app_asset(const AssetRequest& request) = 0;
    virtual const AssetScope& asset_scope() const = 0;
    virtual void deliver_call(IncomingCall call) = 0;
    virtual PageRegistry& pages() = 0;
    virtual std::string bridge_script(BridgeSettings settings) const = 0;
    virtual PageFeatures page_features() const = 0;
    // Main thread.
    virtual void close_requested(const std::string& label) = 0;
    virtual void window_gone(const std::string& label) = 0;  // closed by the system
    virtual void open_externally(const std::string& url) = 0;
};

class BackendWindow {
public:
    virtual ~BackendWindow() = default;  // destroys the window without asking anyone
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void unminimize() = 0;
    virtual void focus() = 0;
    virtual void toggle_maximize() = 0;
    virtual void center() = 0;
    virtual void start_dragging() = 0;
    virtual void set_title(const std::string& title) = 0;
    // Whether the window shows an icon at all; any thread. set_icon is called only when it does,
    // with an image whose pixels fill its size.
    virtual bool shows_icon() const { return false; }
    virtual void set_icon(const core::RgbaImage& image) { (void)image; }
    virtual WindowState state() const = 0;
    virtual Result<std::string> page_address() = 0;
    // Main thread. The monitors around the window; a backend without a screen knows none.
    virtual std::optional<core::MonitorInfo> current_monitor() { return std::nullopt; }
    virtual std::vector<core::MonitorInfo> available_monitors() { return {}; }
    virtual std::optional<core::MonitorInfo> primary_monitor() { return std::nullopt; }
    // Main thread. The window's outer size and position in physical pixels.
    virtual Result<void> set_physical_size(std::uint32_t width, std::uint32_t height) {
        (void)width;
        (void)height;
        return fail("This window cannot be sized.");
    }
    virtual Result<void> set_physical_position(std::int32_t x, std::int32_t y) {
        (void)x;
        (void)y;
        return fail("This window cannot be moved.");
    }
    virtual std::optional<core::ScreenRect> physical_bounds() { return std::nullopt; }
};

class Backend {
public:
    virtual ~Backend() = default;
    // Runs `task` on the main thread; from any thread, in order.
    virtual void post(std::function<void()> task) = 0;
    // Like post, but only when the loop has nothing more urgent (the engine's own events).
    virtual void post_when_idle(std::function<void()> task) { post(std::move(task)); }
    // Runs the main loop on this thread until quit_loop.
    virtual void run_loop() = 0;
    virtual void quit_loop() = 0;
    // Scheme, host and port that make a page local.
    virtual std::string app_origin() const = 0;
    virtual Result<std::unique_ptr<BackendWindow>> open_window(const WindowOptions& window_options) = 0;
};

Result<std::unique_ptr<Backend>> make_headless_backend(BackendHost& host, const ShellConfig& config);
Result<std::unique_ptr<Backend>> make_desktop_backend(BackendHost& host, const ShellConfig& config);
// The desktop backend's painting choice and display, ahead of make_desktop_backend.
void prepare_desktop_display();

// The page address of an app path on an origin ("index.html" → "<origin>/index.html").
std::string app_page_url(std::string_view origin, std::string_view app_path);

}  // namespace ruvo::shell::detail

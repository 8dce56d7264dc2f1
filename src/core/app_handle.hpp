#pragma once
// The narrow view of the window shell that subsystems get: events, windows, the main thread,
// the asset protocol scope, exit. The shell implements it; tests use a recording fake.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/event_listeners.hpp"
#include "core/managed_states.hpp"
#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace ruvo::core {

// A rectangle of the screen in physical pixels.
struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// One monitor as the window system reports it; sizes and positions in physical pixels.
struct MonitorInfo {
    std::string name;
    ScreenRect bounds;     // position of its top-left corner and its size
    ScreenRect work_area;  // less the panels and docks
    double scale = 1;
    bool operator==(const MonitorInfo&) const = default;
};

// One open window, found by its label.
class WindowHandle {
public:
    virtual ~WindowHandle() = default;
    virtual std::string label() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> close() = 0;
    // Ends the window without a close request: only its destroyed event fires.
    virtual Result<void> destroy() = 0;
    // Sends an event to this window only; `payload_json` is compact JSON text.
    virtual Result<void> emit(std::string_view event, std::string payload_json) = 0;
    // Sets the window's own icon. A backend whose windows show none (the headless one) keeps
    // this refusal.
    virtual Result<void> set_icon(const RgbaImage& image) {
        (void)image;
        return fail("This window cannot show an icon.");
    }

    // The monitors around the window. A backend without a screen (headless) knows none.
    virtual Result<std::optional<MonitorInfo>> current_monitor() { return std::optional<MonitorInfo>(); }
    virtual Result<std::vector<MonitorInfo>> available_monitors() { return std::vector<MonitorInfo>(); }
    virtual Result<std::optional<MonitorInfo>> primary_monitor() { return std::optional<MonitorInfo>(); }
    // The window's outer place on the screen, in physical pixels.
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
};

// A second window showing one of the app's own pages, with the command bridge.
struct AppWindowSettings {
    std::string label;
    std::string url;  // an app path such as "index.html?server-overview=1"
    std::string title;
    double width = 800;  // inner size, logical pixels
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool resizable = true;
    bool maximizable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
};

// The two events a window with its own event handler hears.
enum class WindowEventKind {
    close_requested,  // closed by hand or asked to close; the window then goes
    destroyed,        // the window is gone
};

// A window showing an outside page that watches its own navigations (a sign-in page, say).
// It gets no command bridge and no way into the app's pages or files.
struct WebWindowSettings {
    std::string label;
    std::string url;  // an absolute http or https address
    std::string title;
    double width = 800;   // inner size, logical pixels
    double height = 600;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool decorations = true;
    bool always_on_top = false;
    // Private browsing: a store of its own that starts empty and is dropped with the window.
    bool incognito = false;
    // Called on the main thread before every navigation of the window, the first one and
    // server redirects included; false cancels it, and the address goes nowhere else.
    std::function<bool(std::string_view url)> on_navigation;
    // Called on the main thread with the window's close request (unless it was kept open) and
    // with its end.
    std::function<void(WindowEventKind)> on_event;
    // Called on the main thread when a page the window went to could not be loaded (no
    // connection, say), with the engine's reason; never for a navigation the handler cancelled.
    // The headless shell reports it; the desktop window does not yet.
    std::function<void(std::string_view reason)> on_load_failed;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Sends an event to every window; `payload_json` is compact JSON text ("null" for none).
    virtual Result<void> emit(std::string_view event, std::string payload_json) = 0;

    // Hears an event, whether the core or a page sent it; the handler runs on the sender's
    // thread. The id removes it. A handle without event dispatch (a bench) drops the handler
    // and answers 0, which no listener has.
    virtual std::uint64_t listen(std::string event, EventHandler handler) {
        (void)event;
        (void)handler;
        return 0;
    }
    // Once this returns the handler is not called again.
    virtual void unlisten(std::uint64_t id) { (void)id; }

    // The open window with this label, if any.
    virtual std::shared_ptr<WindowHandle> find_window(std::string_view label) = 0;

    // Opens a window at an outside page, from any thread; waits until the window exists. Fails
    // with the window framework's text (a label in use, no way to show outside pages, ...).
    virtual Result<std::shared_ptr<WindowHandle>> open_web_window(WebWindowSettings settings) = 0;

    // Opens a window at one of the app's pages, from any thread; waits until the window exists.
    virtual Result<std::shared_ptr<WindowHandle>> open_app_window(AppWindowSettings settings) {
        return fail("This application cannot open the window " + settings.label + ".");
    }

    // Runs `task` on the thread that owns the windows; returns at once.
    virtual void run_on_main_thread(std::function<void()> task) = 0;

    // Lets the pages read a file, or a folder with everything below it, through the asset protocol.
    virtual Result<void> allow_asset_path(const std::filesystem::path& path, bool recursive) = 0;

    // Asks the application to end with `code`; the run-event hook may hold the exit back.
    virtual void request_exit(int code) = 0;

    // The shell's per-user application data folder, when it can be resolved.
    virtual std::optional<std::filesystem::path> app_data_dir() const = 0;

    // Hands an http or https address to the user's default browser. A handle without a desktop
    // (the headless tool, a bench) cannot.
    virtual Result<void> open_url(std::string_view url) {
        (void)url;
        return fail("This application cannot open a browser.");
    }

    // The folder of the application's own resources: the folder of the running program.
    virtual Result<std::filesystem::path> resource_dir() const {
        std::error_code ec;
        auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return fail("The program's folder is unknown: " + ec.message());
        return program.parent_path();
    }

    // The managed states, for work that finds its states by type rather than being handed
    // them (the exit hook, a task that outlives its command). A handle without any (a bench)
    // gives an empty set.
    virtual std::shared_ptr<const ManagedStates> managed_states() const {
        static const auto none = std::make_shared<const ManagedStates>();
        return none;
    }
};

}  // namespace ruvo::core

// The desktop backend: GTK 3 windows, each holding one WebKitGTK web view that loads the app
// origin through the "ruvo" scheme.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "platform/known_folders.hpp"
#include "shell/desktop/gtk_main.hpp"
#include "shell/desktop/scheme_handlers.hpp"
#include "shell/desktop/software_painting.hpp"
#include "shell/desktop/web_window.hpp"

namespace ruvo::shell::detail {
namespace {

using desktop::WebWindow;

WebKitWebContext* make_context(const ShellConfig& config, const char* folder) {
    const auto base = platform::local_app_data_dir();
    // Without a per-user folder the context lives in memory only, and nothing a page stores
    // outlasts the process.
    if (!base) return webkit_web_context_new_ephemeral();
    const auto data = (*base / config.identifier / folder).string();
    auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                    (data + "/cache").c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager, so the one from the constructor is given
    // up here.
    g_object_unref(manager);
    return context;
}

// Holds one reference to each shared web context and hands out further ones per window. start()
// must succeed before open_window, because context_for takes a reference on context_. The host
// must outlive the backend, since its address is also registered with the scheme handlers.
class DesktopBackend : public Backend {
public:
    DesktopBackend(BackendHost& host, const ShellConfig& config) : host_(host), config_(config) {}
    ~DesktopBackend() override {
        // Null when start() failed before making a context, and make_desktop_backend destroys the
        // backend in that case too.
        if (context_) g_object_unref(context_);
        if (outside_context_) g_object_unref(outside_context_);
    }

    Result<void> start() {
        desktop::choose_painting();
        // The checking form reports a missing display as an error, where gtk_init would end the
        // process. If prepare_desktop_display opened the display earlier, this call simply
        // succeeds.
        if (!gtk_init_check(nullptr, nullptr)) return fail("could not open a display for the window shell");
        context_ = make_context(config_, "webview");
        // Registered before any window opens, so the first page load on the app origin already
        // finds its handler.
        desktop::register_schemes(context_, host_);
        return {};
    }

    void post(std::function<void()> task) override { desktop::post_to_gtk(std::move(task)); }
    void post_when_idle(std::function<void()> task) override { desktop::post_to_gtk_when_idle(std::move(task)); }
    void run_loop() override { gtk_main(); }
    void quit_loop() override { gtk_main_quit(); }
    std::string app_origin() const override { return desktop::app_origin; }

    Result<std::unique_ptr<BackendWindow>> open_window(const WindowOptions& window_options) override {
        return WebWindow::open(host_, window_options, context_for(window_options));
    }

private:
    // One new reference. A private window gets a store of its own, so one sign-in's cookies
    // never reach the next; windows of outside pages never get the app's schemes.
    WebKitWebContext* context_for(const WindowOptions& window_options) {
        // A window with a navigation hook counts as one for outside pages; that alone decides
        // whether its context gets the app's schemes.
        const bool outside = static_cast<bool>(window_options.on_navigation);
        if (window_options.incognito) {
            // A new context starts with one reference, which goes to the caller as it is; the
            // shared ones below need g_object_ref to give the same.
            auto* fresh = webkit_web_context_new_ephemeral();
            if (!outside) desktop::register_schemes(fresh, host_);
            return fresh;
        }
        if (!outside) return WEBKIT_WEB_CONTEXT(g_object_ref(context_));
        // The separate folder keeps cookies and storage of outside pages apart from those of the
        // app's own pages, while outside windows that are not private share one store.
        if (!outside_context_) outside_context_ = make_context(config_, "webview-outside");
        return WEBKIT_WEB_CONTEXT(g_object_ref(outside_context_));
    }

    BackendHost& host_;
    const ShellConfig& config_;
    WebKitWebContext* context_ = nullptr;
    WebKitWebContext* outside_context_ = nullptr;  // made when first needed
};

}  // namespace

void prepare_desktop_display() {
    desktop::choose_painting();
    (void)gtk_init_check(nullptr, nullptr);  // a display already open is kept
}

Result<std::unique_ptr<Backend>> make_desktop_backend(BackendHost& host, const ShellConfig& config) {
    auto backend = std::make_unique<DesktopBackend>(host, config);
    if (auto started = backend->start(); !started) return fail(started.error());
    return backend;
}

}  // namespace ruvo::shell::detail

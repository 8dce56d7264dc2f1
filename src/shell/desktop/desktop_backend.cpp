// The desktop backend: GTK 3 windows, each holding one WebKitGTK web view that loads the app
// origin through the "ruvo" scheme.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "platform/known_folders.hpp"
#include "shell/desktop/gtk_main.hpp"
#include "shell/desktop/scheme_handlers.hpp"
#include "shell/desktop/web_window.hpp"

namespace ruvo::shell::detail {
namespace {

using desktop::WebWindow;

WebKitWebContext* make_context(const ShellConfig& config) {
    const auto base = platform::local_app_data_dir();
    if (!base) return webkit_web_context_new_ephemeral();
    const auto data = (*base / config.identifier / "webview").string();
    auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                    (data + "/cache").c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

class DesktopBackend : public Backend {
public:
    DesktopBackend(BackendHost& host, const ShellConfig& config) : host_(host), config_(config) {}
    ~DesktopBackend() override {
        if (context_) g_object_unref(context_);
        if (private_context_) g_object_unref(private_context_);
    }

    Result<void> start() {
        if (!gtk_init_check(nullptr, nullptr)) return fail("could not open a display for the window shell");
        context_ = make_context(config_);
        private_context_ = webkit_web_context_new_ephemeral();
        for (auto* context : {context_, private_context_}) desktop::register_schemes(context, host_);
        return {};
    }

    void post(std::function<void()> task) override { desktop::post_to_gtk(std::move(task)); }
    void run_loop() override { gtk_main(); }
    void quit_loop() override { gtk_main_quit(); }
    std::string app_origin() const override { return desktop::app_origin; }

    Result<std::unique_ptr<BackendWindow>> open_window(const WindowOptions& window_options) override {
        return WebWindow::open(host_, window_options, window_options.incognito ? private_context_ : context_);
    }

private:
    BackendHost& host_;
    const ShellConfig& config_;
    WebKitWebContext* context_ = nullptr;
    WebKitWebContext* private_context_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<Backend>> make_desktop_backend(BackendHost& host, const ShellConfig& config) {
    auto backend = std::make_unique<DesktopBackend>(host, config);
    if (auto started = backend->start(); !started) return fail(started.error());
    return backend;
}

}  // namespace ruvo::shell::detail

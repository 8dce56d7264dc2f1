#pragma once
// One desktop window: a GtkWindow around a WebKitWebView with its own content manager, so the
// bridge script and the page's invoke key belong to this view alone. A window with its own
// navigation handler shows outside pages only: no bridge, no invoke key, no page of the shell.

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/detail/backend.hpp"

namespace ruvo::shell::desktop {

class WebWindow : public detail::BackendWindow {
public:
    // Takes over one reference of `context`.
    static Result<std::unique_ptr<detail::BackendWindow>> open(detail::BackendHost& host, const WindowOptions& window_options,
                                                                WebKitWebContext* context);
    ~WebWindow() override;

    void show() override;
    void hide() override;
    void minimize() override;
    void unminimize() override;
    void focus() override;
    void toggle_maximize() override;
    void center() override;
    void start_dragging() override;
    void set_title(const std::string& title) override;
    bool shows_icon() const override { return true; }
    void set_icon(const core::RgbaImage& image) override;
    WindowState state() const override;
    Result<std::string> page_address() override;
    std::optional<core::MonitorInfo> current_monitor() override;
    std::vector<core::MonitorInfo> available_monitors() override;
    std::optional<core::MonitorInfo> primary_monitor() override;
    Result<void> set_physical_size(std::uint32_t width, std::uint32_t height) override;
    Result<void> set_physical_position(std::int32_t x, std::int32_t y) override;
    std::optional<core::ScreenRect> physical_bounds() override;

private:
    WebWindow(detail::BackendHost& host, WindowOptions window_options);
    void build(WebKitWebContext* context);
    void configure_window();
    void new_page(bool local);
    void flush_events();
    bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    bool decide_by_own_handler(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, const std::string& uri);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_focus(GtkWidget*, GdkEvent* event, gpointer self);
    static void on_realize(GtkWidget*, gpointer self);

    detail::BackendHost& host_;
    WindowOptions options_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebContext* context_ = nullptr;  // one reference, held as long as the view
    std::string page_key_;
    bool gone_ = false;  // GTK destroyed the window itself
    bool flush_pending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    GdkEventButton last_press_{};
    bool maximized_ = false;
    bool minimized_ = false;
    bool focused_ = false;
};

}  // namespace ruvo::shell::desktop

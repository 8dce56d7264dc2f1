/*
 * Builds a GTK window around one web view and routes both widgets' signals back into the object.
 * The signal handlers are connected before the first address is loaded, so that first navigation
 * is decided here too. A navigation to a new document of the app gets a fresh page key and bridge
 * script before it is allowed; messages queued under that key are later drained and run in the
 * page as script. The end can come from the host or from GTK, and gone_ records the second case so
 * that the window is not destroyed twice.
 */
#include "shell/desktop/web_window.hpp"

#include <fmt/format.h>

#include "core/random.hpp"

#include "shell/desktop/gtk_main.hpp"
#include "shell/desktop/scheme_handlers.hpp"

namespace ruvo::shell::desktop {
namespace {

std::string_view before_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

std::string target_of(const WindowOptions& window_options) {
    return is_external_url(window_options.url) ? window_options.url : detail::app_page_url(app_origin, window_options.url);
}

}  // namespace

WebWindow::WebWindow(detail::BackendHost& host, WindowOptions window_options) : host_(host), options_(std::move(window_options)) {}

Result<std::unique_ptr<detail::BackendWindow>> WebWindow::open(detail::BackendHost& host, const WindowOptions& window_options,
                                                               WebKitWebContext* context) {
    std::unique_ptr<WebWindow> window(new WebWindow(host, window_options));
    // The reference is stored before anything is built, so the destructor releases it from here
    // on.
    window->context_ = context;
    window->build(context);
    window->configure_window();
    webkit_web_view_load_uri(window->view_, target_of(window_options).c_str());
    // A hidden window has its page loading already; showing it later needs no further load.
    if (window_options.visible) {
        gtk_widget_show_all(window->window_);
        if (window_options.focus) gtk_window_present(GTK_WINDOW(window->window_));
    }
    return window;
}

// The flag drops first, so a flush still queued for the GTK loop finds it false, or the pointer
// expired, and does not touch this object.
WebWindow::~WebWindow() {
    *alive_ = false;
    host_.pages().close(page_key_);
    // After GTK's own destroy, window_ points to a dead widget and must not be used. Otherwise the
    // handlers are disconnected before the destroy, because on_destroy would report the window to
    // the host a second time, in the middle of this destructor.
    if (!gone_ && window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
    if (content_) g_object_unref(content_);
    if (context_) g_object_unref(context_);
}

void WebWindow::build(WebKitWebContext* context) {
    content_ = webkit_user_content_manager_new();
    // The view takes its own reference to the content manager; ours stays in content_ until the
    // destructor. The view itself belongs to the window it is added to below and goes with it.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_, nullptr));
    auto* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean { return static_cast<WebWindow*>(self)->decide(decision, type); }),
                     this);
    g_signal_connect(view_, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self) -> gboolean {
                         // TRUE suppresses the context menu. The feature is read at each request,
                         // not fixed when the window is built.
                         return static_cast<WebWindow*>(self)->host_.page_features().prevent_default_keys;
                     }),
                     this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
    // Connected only when the option is set, so on_load_failed can call it without a check.
    if (options_.on_load_failed) g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
}

void WebWindow::configure_window() {
    auto* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, options_.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(options_.width), static_cast<int>(options_.height));
    // One bound alone is enough: a minimum width of 800 with no height gives 800 by 0, which
    // leaves the height unbounded.
    if (options_.min_width || options_.min_height) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(options_.min_width.value_or(0));
        hints.min_height = static_cast<int>(options_.min_height.value_or(0));
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window, options_.resizable);
    gtk_window_set_decorated(window, options_.decorations);
    gtk_window_set_keep_above(window, options_.always_on_top);
    gtk_window_set_accept_focus(window, options_.focus);
    if (options_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (options_.transparent) {
        // The visual decides how the native window is created, so it has to be set before the
        // window is realized. A screen without an RGBA visual keeps the default one.
        if (auto* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
}

// Moves the window to a new document: the old key is closed, a new one opened, and the script that
// carries it installed. The key has to exist before the script is rendered, and the script has to
// be in place before the navigation is allowed, since it is injected at document start.
void WebWindow::new_page(bool local) {
    host_.pages().close(page_key_);
    std::weak_ptr<bool> alive = alive_;
    page_key_ = core::random_hex_token();
    // Called when messages are waiting. The flush is posted to the GTK loop, and by then the
    // window may be gone; the weak pointer is therefore checked before `this` is used.
    host_.pages().open_with_key(page_key_, options_.label, local, [this, alive] {
        post_to_gtk([this, alive] {
            if (const auto living = alive.lock(); living && *living) flush_events();
        });
    });
    const auto script = host_.bridge_script({.invoke_key = page_key_,
                                             .ipc_base = std::string(app_origin) + ipc_path,
                                             .events_url = {},
                                             .files_base = files_base,
                                             .features = {}});
    // Frames inside the page get no bridge script, and so no invoke key.
    auto* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // Without this, the scripts of earlier pages would pile up and run in the new document with
    // their closed keys.
    webkit_user_content_manager_remove_all_scripts(content_);
    webkit_user_content_manager_add_script(content_, user_script);
    // The content manager holds its own reference by now.
    webkit_user_script_unref(user_script);
}

// Joins the queued messages into one array literal, so two messages a and b run as a single
// _deliver([a,b]). Each message is pasted in as it is and has to be a valid JavaScript expression.
// The && test makes the call do nothing in a document without the bridge.
void WebWindow::flush_events() {
    const auto messages = host_.pages().drain(page_key_);
    if (messages.empty()) return;
    std::string script = "window.__RUVO_SHELL__ && window.__RUVO_SHELL__._deliver([";
    for (std::size_t i = 0; i < messages.size(); ++i) script += (i ? "," : "") + messages[i];
    script += "]);";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool WebWindow::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    // False leaves responses to WebKit's default handling. It also has to come before the cast
    // below, which holds only for navigation and new-window decisions.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Such a window never gets as far as new_page(), so its page key stays empty.
    if (options_.on_navigation) return decide_by_own_handler(decision, type, uri);
    // Ends the navigation in this window and hands an external address to the host; any other
    // address is dropped.
    const auto leave = [&] {
        webkit_policy_decision_ignore(decision);
        if (is_external_url(uri)) host_.open_externally(uri);
        return true;
    };
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return leave();
    const char* current = webkit_web_view_get_uri(view_);
    if (current && !page_key_.empty() && uri.find('#') != std::string::npos &&
        before_fragment(uri) == before_fragment(current)) {
        webkit_policy_decision_use(decision);  // the same document
        return true;
    }
    const bool local = uri.starts_with(app_page_prefix);
    // An outside address is let in once, as the window's configured first page. After that a key
    // exists, and further outside addresses go to leave().
    const bool first_page = page_key_.empty() && uri == target_of(options_);
    if (!local && !first_page) return leave();
    new_page(local);  // a new document: a new invoke key before it starts
    webkit_policy_decision_use(decision);
    return true;
}

bool WebWindow::decide_by_own_handler(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, const std::string& uri) {
    // Nothing goes to the opener: an address the handler refused may carry what it caught
    // (a sign-in code), and a page of this window may not open windows of its own.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !options_.on_navigation(uri)) {
        webkit_policy_decision_ignore(decision);
    } else {
        webkit_policy_decision_use(decision);
    }
    // True says the decision has been answered, so WebKit does not apply its default as well.
    return true;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    window.host_.close_requested(window.options_.label);  // may destroy `window`
    // TRUE stops GTK from destroying the window itself; whether it closes is up to the host.
    return TRUE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // Set before the host is told, because the destructor that follows reads it.
    window.gone_ = true;
    window.host_.window_gone(window.options_.label);  // deletes `window`
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
    // A navigation the window's handler ignored ends as a cancel or a policy change: not a failure.
    const bool refused = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (!refused) static_cast<WebWindow*>(self)->options_.on_load_failed(error->message);
    return FALSE;  // the engine's own error page stays
}

gboolean WebWindow::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
    // A double click also sends GDK_2BUTTON_PRESS, which is left out. FALSE passes the event on to
    // the web view.
    if (event->type == GDK_BUTTON_PRESS) static_cast<WebWindow*>(self)->last_press_ = *event;
    return FALSE;
}

gboolean WebWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    window.maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    window.minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // The window manager can maximize a window without going through toggle_maximize(), so the
    // limit is enforced here as well.
    if (window.maximized_ && !window.options_.maximizable) gtk_window_unmaximize(GTK_WINDOW(window.window_));
    return FALSE;
}

gboolean WebWindow::on_focus(GtkWidget*, GdkEvent* event, gpointer self) {
    // Serves both focus signals; the event's `in` field tells gaining from losing.
    static_cast<WebWindow*>(self)->focused_ = event->type == GDK_FOCUS_CHANGE && event->focus_change.in;
    return FALSE;
}

// The native GDK window exists only from realize on, so its functions cannot be set in
// configure_window(). The list names what stays allowed, with maximize left out.
void WebWindow::on_realize(GtkWidget* widget, gpointer self) {
    if (static_cast<WebWindow*>(self)->options_.maximizable) return;
    const auto functions = GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE;
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

void WebWindow::show() { gtk_widget_show_all(window_); }
void WebWindow::hide() { gtk_widget_hide(window_); }
void WebWindow::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }
void WebWindow::unminimize() { gtk_window_deiconify(GTK_WINDOW(window_)); }
void WebWindow::focus() { gtk_window_present(GTK_WINDOW(window_)); }
// Unlike the one-time centring in configure_window(), this mode keeps the window centred when its
// size changes.
void WebWindow::center() { gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ALWAYS); }
void WebWindow::set_title(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }

void WebWindow::set_icon(const core::RgbaImage& image) {
    // The pixbuf keeps its own copy of the pixels, so the image may go once this returns.
    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    const auto width = static_cast<int>(image.width);
    // Eight bits for each of four channels, rows without padding: a 32-pixel row takes 128 bytes.
    // The pixels have to hold width * 4 * height bytes.
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width,
                                                static_cast<int>(image.height), width * 4);
    g_bytes_unref(bytes);
    // The window takes its own reference, so ours can be released right after.
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
}

void WebWindow::toggle_maximize() {
    // Goes by the state on_state last recorded, so a second call before the window manager has
    // answered repeats the first. Restoring is allowed even where maximizing is not.
    if (maximized_) gtk_window_unmaximize(GTK_WINDOW(window_));
    else if (options_.maximizable) gtk_window_maximize(GTK_WINDOW(window_));
}

void WebWindow::start_dragging() {
    // The zeroed initial event is not a button press, so a call before the first click does
    // nothing. The move needs the button, screen position and time of the press, which is why
    // on_button keeps them.
    if (last_press_.type != GDK_BUTTON_PRESS) return;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_.button), static_cast<gint>(last_press_.x_root),
                               static_cast<gint>(last_press_.y_root), last_press_.time);
}

WindowState WebWindow::state() const {
    const char* title = gtk_window_get_title(GTK_WINDOW(window_));
    return {title ? title : "", static_cast<bool>(gtk_widget_get_visible(window_)), minimized_, maximized_, focused_};
}

Result<std::string> WebWindow::page_address() {
    const char* uri = webkit_web_view_get_uri(view_);
    // Before the view has an address of its own, the configured target stands in.
    return uri ? std::string(uri) : target_of(options_);
}

}  // namespace ruvo::shell::desktop

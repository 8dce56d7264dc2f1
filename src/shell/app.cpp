/*
 * Gives the program its handles on the window shell: a builder that assembles and starts it, an
 * App for the whole and a Window for each label. All three lead to one AppCore, which does the
 * actual work. The builder and the App share ownership of it, whereas a Window holds only a weak
 * pointer and its label, and looks both up again on each operation. Work that must happen on the
 * main thread is run at once when already there, and otherwise posted to the loop.
 */
#include "shell/app.hpp"

#include <cctype>
#include <chrono>
#include <future>

#include <fmt/format.h>

#include "shell/detail/app_core.hpp"

namespace ruvo::shell {

App::App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
App::~App() = default;

int App::run(RunEventHook on_run_event) { return core_->run(std::move(on_run_event)); }

// Cannot fail: success says nothing about whether a window received the event.
Result<void> App::emit(std::string_view event, std::string payload_json) {
    core_->emit(event, std::move(payload_json));
    return {};
}

std::shared_ptr<core::WindowHandle> App::find_window(std::string_view label) { return core_->window(label); }
std::shared_ptr<Window> App::window(std::string_view label) { return core_->window(label); }
std::vector<std::string> App::window_labels() const { return core_->window_labels(); }

namespace app_detail {

// Long enough for any busy main loop; a loop that has ended never answers.
constexpr auto web_window_open_wait = std::chrono::seconds(30);

// Copies the settings field by field; options not named here, such as the minimum size, keep the
// defaults of WindowOptions.
WindowOptions web_window_options(core::WebWindowSettings settings) {
    WindowOptions options;
    options.label = std::move(settings.label);
    options.title = std::move(settings.title);
    options.url = std::move(settings.url);
    options.width = settings.width;
    options.height = settings.height;
    options.center = settings.center;
    options.resizable = settings.resizable;
    options.maximizable = settings.maximizable;
    options.decorations = settings.decorations;
    options.always_on_top = settings.always_on_top;
    options.incognito = settings.incognito;
    // A window of outside pages always decides its navigations itself.
    options.on_navigation = settings.on_navigation ? std::move(settings.on_navigation) : [](std::string_view) { return true; };
    options.on_event = std::move(settings.on_event);
    options.on_load_failed = std::move(settings.on_load_failed);
    return options;
}

}  // namespace app_detail

// Opens a window from whichever thread calls. On the main thread it opens directly, because
// waiting there would block the very loop that has to run the posted task. On other threads it
// posts the opening and waits for the result up to the limit above.
Result<std::shared_ptr<core::WindowHandle>> App::open_on_main_thread(WindowOptions options) {
    // Holds its own reference to the core, so a queued opening can run even if this App is gone by
    // then.
    const auto open = [core = core_](WindowOptions& chosen) -> Result<std::shared_ptr<core::WindowHandle>> {
        auto opened = core->open_window(std::move(chosen));
        if (!opened) return fail(opened.error());
        return std::shared_ptr<core::WindowHandle>(std::move(*opened));
    };
    if (core_->on_main_thread()) return open(options);
    // Shared between this call and the posted task: a task that runs after the wait has timed out
    // still has a promise to store its result in.
    auto answer = std::make_shared<std::promise<Result<std::shared_ptr<core::WindowHandle>>>>();
    auto opened = answer->get_future();
    core_->post([answer, open, options = std::move(options)]() mutable { answer->set_value(open(options)); });
    if (opened.wait_for(app_detail::web_window_open_wait) != std::future_status::ready) {
        return fail("the window shell did not answer");
    }
    try {
        return opened.get();
    } catch (const std::future_error&) {  // the loop ended with the opening still queued
        return fail("the window shell did not answer");
    }
}

// Takes external addresses only, and open_app_window refuses them, so a page from outside does not
// end up in a window made with an app window's settings.
Result<std::shared_ptr<core::WindowHandle>> App::open_web_window(core::WebWindowSettings settings) {
    if (!is_external_url(settings.url)) return fail(fmt::format("not an http or https address: {}", settings.url));
    return open_on_main_thread(app_detail::web_window_options(std::move(settings)));
}

// Sets no navigation hook, unlike the web window options, and passes on minimum size, visibility
// and focus, which web windows leave at their defaults.
Result<std::shared_ptr<core::WindowHandle>> App::open_app_window(core::AppWindowSettings settings) {
    if (is_external_url(settings.url)) return fail(fmt::format("not an app page: {}", settings.url));
    WindowOptions options;
    options.label = std::move(settings.label);
    options.title = std::move(settings.title);
    options.url = std::move(settings.url);
    options.width = settings.width;
    options.height = settings.height;
    options.min_width = settings.min_width;
    options.min_height = settings.min_height;
    options.resizable = settings.resizable;
    options.maximizable = settings.maximizable;
    options.decorations = settings.decorations;
    options.visible = settings.visible;
    options.focus = settings.focus;
    return open_on_main_thread(std::move(options));
}

// On the main thread the task has finished when this returns; from another thread it may not have
// started. Callers must not rely on either order, and whatever the task captures must live until
// it has run.
void App::run_on_main_thread(std::function<void()> task) {
    if (core_->on_main_thread()) {
        task();
    } else {
        core_->post(std::move(task));
    }
}

Result<void> App::allow_asset_path(const std::filesystem::path& path, bool recursive) {
    return core_->scope().allow(path, recursive);
}

void App::request_exit(int code) { core_->request_exit(code); }
std::optional<std::filesystem::path> App::app_data_dir() const { return core_->config().app_data_dir; }

Result<void> App::open_url(std::string_view url) {
    // Only web addresses: a file: or custom scheme would hand the desktop a program to start.
    const auto scheme_end = url.find(':');
    std::string scheme(url.substr(0, scheme_end == std::string_view::npos ? 0 : scheme_end));
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes outside ASCII can have.
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((scheme != "http" && scheme != "https") || !url.substr(scheme.size()).starts_with("://")) {
        return fail(fmt::format("Not allowed to open url {}", url));
    }
    if (!core_->config().url_launcher) return fail("No URL launcher is configured.");
    return core_->config().url_launcher(url);
}

Result<std::shared_ptr<Window>> App::open_window(WindowOptions window_options) { return core_->open_window(std::move(window_options)); }

// Unlike emit, this fails when no window has the label.
Result<void> App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
    if (!core_->has_window(label)) return fail("window not found: " + std::string(label));
    core_->emit(event, std::move(payload_json), label);
    return {};
}

// The returned id is what unlisten takes to remove the handler, so a caller that wants to stop
// listening has to keep it.
std::uint64_t App::listen(std::string event, std::function<void(const std::string&)> handler) {
    return core_->listen(std::move(event), std::move(handler));
}
void App::unlisten(std::uint64_t id) { core_->unlisten(id); }

StateRegistry& App::states() { return core_->states(); }

std::shared_ptr<const core::ManagedStates> App::managed_states() const { return core_->states().command_states(); }
const ShellConfig& App::config() const { return core_->config(); }
AssetScope& App::asset_scope() { return core_->scope(); }
bool App::on_main_thread() const { return core_->on_main_thread(); }
Result<std::string> App::page_address(std::string_view label) { return core_->page_address(label); }
std::vector<std::string> App::plugin_names() const { return core_->plugin_names(); }
bool App::handed_over() const { return core_->handed_over; }
// When set while the plugins are being set up, this makes AppBuilder::build stop before it opens
// any window.
void App::mark_handed_over() { core_->handed_over = true; }
void App::restart() { core_->request_restart(); }
void App::when_started(std::function<void()> task) { core_->when_started(std::move(task)); }

// Prepares the display only if the choice falls on the desktop backend, and does nothing for
// another kind.
void prepare_backend(std::optional<BackendKind> kind) {
    if (detail::chosen_backend(kind) == BackendKind::desktop) detail::prepare_desktop_display();
}

// What the builder collects until build hands it to the core. The core exists from the start, so
// states can be registered before anything runs.
struct AppBuilder::Parts {
    std::shared_ptr<detail::AppCore> core;
    std::vector<std::unique_ptr<Plugin>> plugins;
    SetupHook setup;
    std::vector<SetupStep> steps_in_loop;
    WindowEventHook window_event;
};

AppBuilder::AppBuilder(ShellConfig config) : parts_(std::make_unique<Parts>()) {
    parts_->core = std::make_shared<detail::AppCore>(std::move(config));
}
// Defined here, like the move constructor, because the unique pointer to Parts needs the complete
// type, which only this file has.
AppBuilder::~AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;

// Plugins add up in the order of the calls, while each of the setters below replaces what an
// earlier call gave.
AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    parts_->plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    parts_->setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::setup_in_loop(std::vector<SetupStep> steps) {
    parts_->steps_in_loop = std::move(steps);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHook hook) {
    parts_->window_event = std::move(hook);
    return *this;
}

StateRegistry& AppBuilder::states() { return parts_->core->states(); }

// Starts the backend, then sets the hooks, the plugins, the configured windows and the setup hook,
// in that order. The hooks are in place before the first window opens, and the setup hook finds
// the windows already there. The first failure ends the build with its error. Hooks, steps and
// plugins are moved out of the builder, so a second build would not have them.
Result<std::unique_ptr<App>> AppBuilder::build() {
    auto& core = *parts_->core;
    if (auto started = core.start_backend(); !started) return fail(started.error());
    std::unique_ptr<App> app(new App(parts_->core));
    core.set_hooks(std::move(parts_->setup), std::move(parts_->window_event));
    core.set_steps_in_loop(std::move(parts_->steps_in_loop));
    if (auto done = core.set_up_plugins(*app, std::move(parts_->plugins)); !done) return fail(done.error());
    // A handed-over application is still a success, but it has no configured windows and its setup
    // hook has not run.
    if (core.handed_over) return app;
    if (auto opened = core.open_configured_windows(); !opened) return fail(opened.error());
    if (auto done = core.run_setup_hook(); !done) return fail(done.error());
    return app;
}

// The weak pointer means that a kept Window does not keep the application alive; its methods
// report a failure once the core is gone.
Window::Window(std::string label, std::weak_ptr<detail::AppCore> core) : label_(std::move(label)), core_(std::move(core)) {}

namespace {

Result<void> on_window(const std::weak_ptr<detail::AppCore>& weak, const std::string& label,
                       std::function<void(detail::BackendWindow&)> action) {
    const auto core = weak.lock();
    if (!core) return fail("the application has ended");
    return core->with_window(label, std::move(action));
}

// A close request (asking the window-event hook) or a plain destroy.
Result<void> close_window(const std::weak_ptr<detail::AppCore>& weak, const std::string& label, bool ask_hook) {
    const auto core = weak.lock();
    if (!core || !core->has_window(label)) return fail("window not found: " + label);
    // The closing itself is queued, so success means only that the window existed when asked. The
    // task holds the core weakly: if the application ends first, it does nothing.
    core->post([weak, label, ask_hook] {
        if (const auto alive = weak.lock()) alive->close_window(label, ask_hook);
    });
    return {};
}

}  // namespace

Result<void> Window::show() { return on_window(core_, label_, [](auto& w) { w.show(); }); }
Result<void> Window::unminimize() { return on_window(core_, label_, [](auto& w) { w.unminimize(); }); }
Result<void> Window::set_focus() { return on_window(core_, label_, [](auto& w) { w.focus(); }); }
Result<void> Window::hide() { return on_window(core_, label_, [](auto& w) { w.hide(); }); }
Result<void> Window::minimize() { return on_window(core_, label_, [](auto& w) { w.minimize(); }); }
Result<void> Window::toggle_maximize() { return on_window(core_, label_, [](auto& w) { w.toggle_maximize(); }); }
Result<void> Window::center() { return on_window(core_, label_, [](auto& w) { w.center(); }); }
Result<void> Window::start_dragging() { return on_window(core_, label_, [](auto& w) { w.start_dragging(); }); }
Result<void> Window::set_title(std::string title) {
    // The action owns the title, so it does not depend on the caller's string still being there
    // when it runs.
    return on_window(core_, label_, [title = std::move(title)](auto& w) { w.set_title(title); });
}

Result<void> Window::close() { return close_window(core_, label_, true); }
Result<void> Window::destroy() { return close_window(core_, label_, false); }

Result<void> Window::emit(std::string_view event, std::string payload_json) {
    const auto core = core_.lock();
    if (!core || !core->has_window(label_)) return fail("window not found: " + label_);
    core->emit(event, std::move(payload_json), label_);
    return {};
}

namespace {

// Asks a window something and waits for the answer. T must be default constructible, as an empty
// answer is made first and the question fills it in. That answer is shared with the question, so
// it outlives whichever side finishes first, and it is read only if the wait succeeded.
template <class T>
Result<T> ask_window(const std::weak_ptr<detail::AppCore>& weak, const std::string& label,
                     std::function<T(detail::BackendWindow&)> question) {
    const auto core = weak.lock();
    if (!core) return fail("the application has ended");
    auto answer = std::make_shared<T>();
    auto asked = core->with_window_waiting(label, [answer, question](detail::BackendWindow& w) { *answer = question(w); });
    if (!asked) return fail(asked.error());
    return std::move(*answer);
}

}  // namespace

// Two kinds of nothing are kept apart here: a failure means the window could not be asked, and an
// empty optional means it was asked and had no monitor to give.
Result<std::optional<core::MonitorInfo>> Window::current_monitor() {
    return ask_window<std::optional<core::MonitorInfo>>(core_, label_, [](auto& w) { return w.current_monitor(); });
}

Result<std::vector<core::MonitorInfo>> Window::available_monitors() {
    return ask_window<std::vector<core::MonitorInfo>>(core_, label_, [](auto& w) { return w.available_monitors(); });
}

Result<std::optional<core::MonitorInfo>> Window::primary_monitor() {
    return ask_window<std::optional<core::MonitorInfo>>(core_, label_, [](auto& w) { return w.primary_monitor(); });
}

Result<void> Window::set_physical_size(std::uint32_t width, std::uint32_t height) {
    auto done = ask_window<Result<void>>(core_, label_, [=](auto& w) { return w.set_physical_size(width, height); });
    // The result is nested: the outer one tells whether the window could be asked, the inner one
    // whether it took the size. Both are flattened into one, so the caller sees a single error.
    return done ? *done : fail(done.error());
}

Result<void> Window::set_physical_position(std::int32_t x, std::int32_t y) {
    auto done = ask_window<Result<void>>(core_, label_, [=](auto& w) { return w.set_physical_position(x, y); });
    return done ? *done : fail(done.error());
}

Result<std::optional<core::ScreenRect>> Window::physical_bounds() {
    return ask_window<std::optional<core::ScreenRect>>(core_, label_, [](auto& w) { return w.physical_bounds(); });
}

// Reads the state through the core by label, without the waiting question that the calls above
// use.
Result<WindowState> Window::state() const {
    const auto core = core_.lock();
    if (!core) return fail("the application has ended");
    return core->window_state(label_);
}

}  // namespace ruvo::shell

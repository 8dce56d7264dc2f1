/*
 * Carries the shell from start-up to exit: it makes the backend, sets up plugins, opens windows,
 * runs the event loop and may start a successor. Tasks posted to the loop mostly hold a weak
 * pointer, so a late one finds the core gone and does nothing. Start-up steps run inside the loop,
 * one per turn, and page calls wait until the last step is done. The window map is guarded by
 * windows_mutex_, which is released before hooks and window actions run. Every exit goes through
 * exit_requested() and finish(), after which run() takes the rest down in order.
 */
#include "shell/detail/app_core.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/detail/bridge_script.hpp"
#include "shell/url_launcher.hpp"

namespace ruvo::shell::detail {

AppCore::AppCore(ShellConfig config) : config_(std::move(config)) {
    if (!config_.url_launcher) config_.url_launcher = open_with_desktop;
}

AppCore::~AppCore() {
    steps_fallback_ = {};  // joined while the backend it posts to is still there
    pages_.close_all();
    {
        // Windows go before the backend that made them. A WebWindow's destructor still closes its
        // page key through this core, so the core's members have to be alive here.
        std::lock_guard lock(windows_mutex_);
        windows_.clear();
    }
    areas_.clear();
    // Destroyed while backend_ still points to it: until its destructor has joined its threads,
    // a request on one of them may still post through this core (reset() would clear it first).
    delete backend_.get();
    (void)backend_.release();
}

// An explicit kind wins over RUVO_SHELL. Only the exact value "headless" selects that backend; an
// unset variable or any other value means desktop.
BackendKind chosen_backend(std::optional<BackendKind> kind) {
    if (kind) return *kind;
    const char* chosen = std::getenv("RUVO_SHELL");
    return chosen && std::string_view(chosen) == "headless" ? BackendKind::headless : BackendKind::desktop;
}

Result<void> AppCore::start_backend() {
    // The calling thread is recorded as the main one, so this has to be the thread that later
    // calls run().
    main_thread_ = std::this_thread::get_id();
    const auto kind = chosen_backend(config_.backend);
    config_.backend = kind;  // from here on the kind in use
    auto made = kind == BackendKind::headless ? make_headless_backend(*this, config_) : make_desktop_backend(*this, config_);
    if (!made) return fail(made.error());
    backend_ = std::move(*made);
    return {};
}

Result<void> AppCore::set_up_plugins(App& app, std::vector<std::unique_ptr<Plugin>> plugins) {
    // Set before anything else, because the hooks and the start-up steps dereference it.
    app_ = &app;
    areas_ = make_core_areas(*this);
    for (auto& plugin : plugins) {
        // The name is recorded before setup, so a plugin that fails is listed too. Its page
        // features count only once setup has succeeded, and the first failure drops the plugins
        // after it.
        plugin_names_.emplace_back(plugin->name());
        if (auto done = plugin->setup(app); !done) return fail(done.error());
        plugin->add_page_features(features_);
        areas_.push_back(std::move(plugin));
        if (handed_over) return {};  // a running instance took over: nothing more to set up
    }
    return {};
}

Result<void> AppCore::open_configured_windows() {
    for (const auto& window_options : config_.windows) {
        // The first failure ends the start; windows opened before it stay in the map.
        if (auto opened = open_window(window_options); !opened) return fail(opened.error());
    }
    return {};
}

void AppCore::set_hooks(SetupHook setup, WindowEventHook window_event) {
    setup_hook_ = std::move(setup);
    window_event_hook_ = std::move(window_event);
}

void AppCore::set_steps_in_loop(std::vector<SetupStep> steps) {
    steps_in_loop_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    // With no steps the core counts as started at once: run() schedules nothing, and page calls do
    // not wait.
    started_ = steps_in_loop_.empty();
}

Result<void> AppCore::run_setup_hook() { return setup_hook_ ? setup_hook_(*app_) : Result<void>{}; }

int AppCore::run(RunEventHook on_run_event) {
    if (handed_over) return 0;
    run_event_hook_ = std::move(on_run_event);
    // Posted, so the hook hears "ready" from inside the running loop and not before it.
    post([this] {
        RunEvent ready{RunEvent::Kind::ready, std::nullopt};
        if (run_event_hook_) run_event_hook_(*app_, ready);
    });
    if (!started_) {
        // Unless configured, the steps wait up to three seconds for a page, or not at all on the
        // headless backend.
        const auto wait = config_.steps_wait_for_page.value_or(
            config_.backend == BackendKind::headless ? std::chrono::milliseconds(0) : std::chrono::seconds(3));
        if (wait > std::chrono::milliseconds(0)) {
            start_steps_after_first_call(wait);
        } else {
            run_next_step();
        }
    }
    // Blocks until finish() calls quit_loop(). What follows depends on its order: the waiting
    // thread is joined first because it may still post to the loop, and the restart comes last, so
    // that the new process finds what the plugins held already released.
    backend_->run_loop();
    steps_fallback_ = {};
    pages_.close_all();
    areas_.clear();  // plugins let go of what they hold, the instance socket among them
    if (restart_pending_) start_restart();
    return exit_code_;
}

void AppCore::post(std::function<void()> task) { backend_->post(std::move(task)); }

// One step per turn of the loop, below the engine's own events: a page that is loading gets its
// answers between two steps.
void AppCore::run_next_step() {
    backend_->post_when_idle([weak = weak_from_this()] {
        const auto self = weak.lock();
        // An exit ends the chain: the remaining steps are dropped, and so are the calls that
        // waited for them.
        if (!self || self->exiting_) return;
        if (!self->steps_in_loop_.empty()) {
            auto step = std::move(self->steps_in_loop_.front());
            self->steps_in_loop_.pop_front();
            step(*self->app_);
        }
        // Checked in the same turn, so the waiting calls run right after the last step. An empty
        // queue also gets here, which is how a start without steps finishes.
        if (self->steps_in_loop_.empty()) {
            self->started();
        } else {
            self->run_next_step();
        }
    });
}

// The steps write files and start threads: run beside the engine's boot they hold back the page's
// navigation and first paint. A page calls only once it has painted, so its first call starts
// them; a page that never calls (hidden, failed, without the bridge) gets them after `at_most`.
void AppCore::start_steps_after_first_call(std::chrono::milliseconds at_most) {
    // The flag goes up before page_called_ is read, while deliver_call() sets page_called_ before
    // it takes the flag. A call that arrives in between is thus seen by one side or the other.
    steps_wait_for_page_ = true;
    if (page_called_) return start_waiting_steps();  // a call came before the loop
    try {
        steps_fallback_ = std::jthread([this, at_most](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            (void)wake.wait_for(lock, stop, at_most, [] { return false; });
            // The predicate is always false, so the wait ends by time or by a stop request.
            // Assigning an empty thread to steps_fallback_ requests that stop, and the steps are
            // then not started from here.
            if (!stop.stop_requested()) start_waiting_steps();
        });
    } catch (const std::system_error&) {
        start_waiting_steps();  // no thread to wait with: the steps must not wait for ever
    }
}

// Any thread.
void AppCore::start_waiting_steps() {
    // The exchange lets one caller through. If a page calls after one second, the timer finds the
    // flag down at three seconds and does nothing.
    if (steps_wait_for_page_.exchange(false)) run_next_step();
}

void AppCore::started() {
    started_ = true;
    // The list is moved out first, so the loop below does not walk a vector that a task could
    // change.
    auto waiting = std::move(waiting_for_start_);
    waiting_for_start_.clear();
    for (auto& task : waiting) task();
}

// Goes through the loop even when the core has already started. started_ and the waiting list are
// then used on one thread without a lock, and waiting tasks keep the order in which they were
// posted.
void AppCore::when_started(std::function<void()> task) {
    post([weak = weak_from_this(), task = std::move(task)]() mutable {
        const auto self = weak.lock();
        if (!self) return;
        if (self->started_) {
            task();
        } else {
            self->waiting_for_start_.push_back(std::move(task));
        }
    });
}

// The window filter applies to pages only; listeners inside the program hear the event whichever
// window it is for.
void AppCore::emit(std::string_view event, std::string payload_json, std::optional<std::string_view> window) {
    pages_.emit(event, payload_json, window);
    notify_listeners(event, payload_json);
}

std::uint64_t AppCore::listen(std::string event, std::function<void(const std::string&)> handler) {
    return listeners_.add(std::move(event), std::move(handler));
}

void AppCore::unlisten(std::uint64_t id) { listeners_.remove(id); }

void AppCore::notify_listeners(std::string_view event, const std::string& payload_json) {
    listeners_.notify(event, payload_json);
}

// Posted, so the exit hook runs in the loop and not on the caller's stack. Without a code the
// process ends with 0, but the hook can see that none was given.
void AppCore::request_exit(std::optional<int> code, bool restart) {
    post([weak = weak_from_this(), code, restart] {
        if (const auto self = weak.lock()) self->exit_requested(code, restart);
    });
}

// The restart travels with its own exit request: a flag set at once would be cleared by an
// earlier request the hook still holds back, and a restart that went through would start nothing.
void AppCore::request_restart() { request_exit(0, true); }

// Null when no such window is open. The handle is built from a label and a weak pointer, so
// holding it keeps neither the window nor the core alive.
std::shared_ptr<Window> AppCore::window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.handle;
}

std::vector<std::string> AppCore::window_labels() const {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, entry] : windows_) labels.push_back(label);
    return labels;
}

bool AppCore::has_window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    return windows_.contains(label);
}

// Success means that the action was queued, not that it ran. The label is looked up again in the
// loop, and if the window has closed by then the action is dropped without an error.
Result<void> AppCore::with_window(std::string_view label, std::function<void(BackendWindow&)> action) {
    if (!has_window(label)) return fail(fmt::format("window not found: {}", label));
    post([weak = weak_from_this(), name = std::string(label), action = std::move(action)] {
        const auto self = weak.lock();
        if (!self) return;
        BackendWindow* native = nullptr;
        {
            std::lock_guard lock(self->windows_mutex_);
            const auto found = self->windows_.find(name);
            if (found != self->windows_.end()) native = found->second.native.get();
        }
        // Only the main thread removes windows, so the pointer stays good here.
        if (native) action(*native);
    });
    return {};
}

Result<void> AppCore::with_window_waiting(std::string_view label, std::function<void(BackendWindow&)> action) {
    // On the main thread the action runs directly: waiting here would block the very loop that has
    // to run it.
    if (on_main_thread()) {
        BackendWindow* native = nullptr;
        {
            std::lock_guard lock(windows_mutex_);
            const auto found = windows_.find(label);
            if (found != windows_.end()) native = found->second.native.get();
        }
        if (!native) return fail(fmt::format("window not found: {}", label));
        action(*native);
        return {};
    }
    // Shared with the task, so an action that runs after this call has timed out still has a
    // promise to set.
    auto done = std::make_shared<std::promise<bool>>();
    auto answered = done->get_future();
    auto ran = with_window(label, [done, action = std::move(action)](BackendWindow& window) {
        action(window);
        done->set_value(true);
    });
    if (!ran) return ran;
    // A window that went meanwhile never runs the action: its promise breaks with the task.
    if (answered.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return fail("the window shell did not answer");
    try {
        answered.get();
    } catch (const std::future_error&) {
        return fail(fmt::format("window not found: {}", label));
    }
    return {};
}

Result<WindowState> AppCore::window_state(std::string_view label) const {
    // The lock is held during the call into the native window, because forget_window() needs it to
    // take that window away. The next two methods rely on the same rule.
    std::lock_guard lock(windows_mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return fail(fmt::format("window not found: {}", label));
    return found->second.native->state();
}

Result<bool> AppCore::window_shows_icon(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return fail(fmt::format("window not found: {}", label));
    return found->second.native->shows_icon();
}

Result<std::string> AppCore::page_address(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return fail(fmt::format("window not found: {}", label));
    return found->second.native->page_address();
}

Result<std::shared_ptr<Window>> AppCore::open_window(WindowOptions window_options) {
    // Both checks come before the backend builds anything, so a bad or duplicate label leaves no
    // native window behind.
    if (!is_valid_window_label(window_options.label)) return fail(fmt::format("invalid window label: {}", window_options.label));
    if (has_window(window_options.label)) return fail(fmt::format("a window labelled {} already exists", window_options.label));
    auto native = backend_->open_window(window_options);
    if (!native) return fail(native.error());
    auto handle = std::make_shared<Window>(window_options.label, weak_from_this());
    // Taken only for the insertion; the backend opens the window without the lock, so it can call
    // back into the core meanwhile.
    std::lock_guard lock(windows_mutex_);
    windows_[window_options.label] = OpenWindow{std::move(*native), handle, window_options.on_event};
    return handle;
}

// Returns a copy, so the handler can run without the lock and even after its entry has been
// erased.
std::function<void(core::WindowEventKind)> AppCore::own_event_handler(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.on_event;
}

void AppCore::close_window(const std::string& label, bool ask_hook) {
    auto handle = window(label);
    if (!handle) return;
    // The hook may refuse, and then the window's own handler hears nothing. finish() passes false
    // for ask_hook, so a window cannot hold up an exit that has been agreed.
    if (ask_hook && window_event_hook_ && !exiting_) {
        WindowEvent event{WindowEvent::Kind::close_requested};
        window_event_hook_(*handle, event);
        if (event.close_prevented()) return;
    }
    if (ask_hook) {
        if (const auto own = own_event_handler(label)) own(core::WindowEventKind::close_requested);
    }
    std::unique_ptr<BackendWindow> native;
    // A hook or handler above may have closed the window already; forget_window() then finds no
    // entry and native stays null.
    forget_window(label, native);
    native.reset();
}

// The label may be a string inside the window itself, as it is when WebWindow::on_destroy calls.
// The native window is therefore kept alive until forget_window() has finished with the label.
void AppCore::window_gone(const std::string& label) {
    std::unique_ptr<BackendWindow> native;
    forget_window(label, native);
    native.reset();  // the backend knows its native window is already gone
}

void AppCore::forget_window(const std::string& label, std::unique_ptr<BackendWindow>& native) {
    std::shared_ptr<Window> handle;
    std::function<void(core::WindowEventKind)> own;
    bool none_left = false;
    {
        std::lock_guard lock(windows_mutex_);
        const auto found = windows_.find(label);
        if (found == windows_.end()) return;
        // The entry leaves the map under the lock, but the window is handed to the caller to
        // destroy. The hooks below run unlocked, and by then a lookup of this label finds nothing.
        native = std::move(found->second.native);
        handle = found->second.handle;
        own = std::move(found->second.on_event);
        windows_.erase(found);
        none_left = windows_.empty();
    }
    pages_.close_window(label);
    if (window_event_hook_) {
        WindowEvent event{WindowEvent::Kind::destroyed};
        window_event_hook_(*handle, event);
    }
    if (own) own(core::WindowEventKind::destroyed);
    // Closing the last window asks for an exit without a code. The run hook can prevent it and
    // keep the program going with no window; during an exit nothing is asked again.
    if (none_left && !exiting_) exit_requested(std::nullopt);
}

void AppCore::exit_requested(std::optional<int> code, bool restart) {
    // The first exit that goes through keeps its code; later requests are ignored.
    if (exiting_) return;
    RunEvent event{RunEvent::Kind::exit_requested, code};
    if (run_event_hook_) run_event_hook_(*app_, event);
    if (event.exit_prevented()) return;
    // Recorded only after the hook has agreed, so a refused restart leaves no trace for a later
    // plain exit.
    restart_pending_ = restart;
    finish(code.value_or(0));
}

void AppCore::finish(int code) {
    // Set before the windows close, so that losing the last one does not ask for another exit.
    exiting_ = true;
    exit_code_ = code;
    // Walks a copy of the labels, because each close erases from the map. The exit event follows
    // once the windows are gone, and the loop is told to stop last.
    for (const auto& label : window_labels()) close_window(label, false);
    RunEvent event{RunEvent::Kind::exit, code};
    if (run_event_hook_) run_event_hook_(*app_, event);
    backend_->quit_loop();
}

void AppCore::start_restart() {
    platform::Command command;
    if (config_.restart_command) {
        command = config_.restart_command();
    } else {
        command.program = "/proc/self/exe";
        // The program is given separately, so argv[0] is left out: {"ruvo", "--quiet"} passes on
        // "--quiet". An empty argv has to be skipped, since begin() + 1 would lie past its end.
        if (!config_.argv.empty()) command.args.assign(config_.argv.begin() + 1, config_.argv.end());
    }
    command.placement = platform::JobPlacement::breakaway;
    auto child = platform::spawn(command);
    if (!child) {
        // The loop has already ended, so a failure is only printed, and run() still returns its
        // exit code.
        fmt::print(stderr, "[RUVO] Restart failed: {}\n", child.error());
        return;
    }
    child->detach();
}

std::vector<std::string> AppCore::plugin_names() const { return plugin_names_; }

AssetResponse AppCore::serve_app_asset(const AssetRequest& request) {
    if (config_.asset_source) return config_.asset_source(request);
    return {500, {{"Content-Type", "text/plain"}}, "asset not found: " + request.path};
}

std::string AppCore::bridge_script(BridgeSettings settings) const {
    // These two are filled in here, which is why a window passes them empty. Features of a plugin
    // set up after a page's script was made do not reach that page.
    settings.features = features_;
    settings.page_settings = config_.page_settings;
    return render_bridge_script(settings);
}

void AppCore::open_externally(const std::string& url) {
    if (!config_.url_launcher) return;
    if (auto opened = config_.url_launcher(url); !opened) {
        fmt::print(stderr, "[RUVO] Could not open {}: {}\n", url, opened.error());
    }
}

void AppCore::deliver_call(IncomingCall call) {
    // A call may come before the state it needs: it waits for the start-up, in its order.
    page_called_ = true;
    // Done for each call, but only the first one that finds the steps waiting starts them. Before
    // run() nothing waits yet, and page_called_ remembers the call.
    start_waiting_steps();
    when_started([weak = weak_from_this(), call = std::move(call)]() mutable {
        if (const auto self = weak.lock()) self->route(std::move(call));
    });
}

std::string app_page_url(std::string_view origin, std::string_view app_path) {
    while (!app_path.empty() && app_path.front() == '/') app_path.remove_prefix(1);
    return fmt::format("{}/{}", origin, app_path);
}

}  // namespace ruvo::shell::detail

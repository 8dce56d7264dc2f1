/*
 * Stands in for the application shell in tests: calls made on the handle and its windows go into
 * lists and counters that a test reads back. The handle owns one mutex and one event list and
 * gives its windows raw pointers to both and to itself, so a window must not be used after its
 * handle is gone. Closing, destroying and closing by hand meet in window_goes, which takes the
 * window out of the map. Hooks, handlers and listeners run after the mutex is released, because it
 * is not recursive and they may call back in.
 */
#include "support/recording_app_handle.hpp"

namespace ruvo::test {

Result<void> RecordingWindow::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(*mutex_);
    // Lands in the handle's shared list under this window's label, in order with the handle's own
    // events. It does not reach listeners_, and refuse_events does not stop it.
    events_->push_back({label_, std::string(event), std::move(payload_json)});
    return {};
}

Result<void> RecordingWindow::set_icon(const core::RgbaImage& image) {
    // Counted before the refusal check, so refused attempts show in icons_set while icon_ keeps
    // the last accepted image.
    ++icons_set;
    if (refuse_icon) return fail("icon refused");
    std::lock_guard lock(*mutex_);
    icon_ = image;
    return {};
}

std::optional<core::RgbaImage> RecordingWindow::icon() const {
    std::lock_guard lock(*mutex_);
    return icon_;
}

Result<void> RecordingWindow::close() {
    ++closed;
    // mutex_ must not be held here: it is the owner's mutex, and window_goes locks it. App windows
    // and those from open_window have web_ false, so they only count the call and can still be
    // found.
    if (web_ && owner_) owner_->window_goes(*this, true);
    return {};
}

Result<void> RecordingWindow::destroy() {
    ++destroyed;
    // Unlike close, this does not look at web_, so app windows leave the map as well.
    if (!stays_after_destroy && owner_) owner_->window_goes(*this, false);
    return {};
}

Result<std::shared_ptr<core::WindowHandle>> RecordingAppHandle::open_web_window(core::WebWindowSettings settings) {
    std::lock_guard lock(mutex_);
    web_requests_.push_back(settings);
    // The refusal is checked before the label, so its text wins when both would fail.
    if (web_refusal_) return fail(*web_refusal_);
    if (windows_.contains(settings.label)) return fail("a window labelled " + settings.label + " already exists");
    auto window = std::make_shared<RecordingWindow>(settings.label, &events_, &mutex_, this, true);
    windows_[settings.label] = window;
    // std::move is only a cast, so operator[] still reads settings.label before the assignment
    // empties settings. Both maps gain the label under one lock, which web_window relies on.
    web_settings_[settings.label] = std::move(settings);
    return std::shared_ptr<core::WindowHandle>(window);
}

Result<std::shared_ptr<core::WindowHandle>> RecordingAppHandle::open_app_window(core::AppWindowSettings settings) {
    std::shared_ptr<RecordingWindow> window;
    std::function<void(RecordingWindow&)> hook;
    {
        std::lock_guard lock(mutex_);
        // Kept before the label check, so a request for a label already open is recorded too.
        app_requests_.push_back(settings);
        if (windows_.contains(settings.label)) return fail("a window labelled " + settings.label + " already exists");
        window = std::make_shared<RecordingWindow>(settings.label, &events_, &mutex_, this);
        windows_[settings.label] = window;
        hook = app_window_opened_;
    }
    // The window is already in the map and the lock is released, so the hook may look it up or
    // destroy it. If it does destroy it, the local shared_ptr keeps the record alive for the
    // caller.
    if (hook) hook(*window);
    return std::shared_ptr<core::WindowHandle>(window);
}

std::vector<core::AppWindowSettings> RecordingAppHandle::app_window_requests() const {
    std::lock_guard lock(mutex_);
    return app_requests_;
}

// Replaces the earlier hook for later openings; an empty function turns it off.
void RecordingAppHandle::on_app_window_opened(std::function<void(RecordingWindow&)> hook) {
    std::lock_guard lock(mutex_);
    app_window_opened_ = std::move(hook);
}

void RecordingWindow::set_monitors(std::optional<core::MonitorInfo> current, std::vector<core::MonitorInfo> available,
                                   std::optional<core::MonitorInfo> primary) {
    std::lock_guard lock(*mutex_);
    current_ = std::move(current);
    available_ = std::move(available);
    primary_ = std::move(primary);
}

Result<std::optional<core::MonitorInfo>> RecordingWindow::current_monitor() {
    std::lock_guard lock(*mutex_);
    return current_;
}

Result<std::vector<core::MonitorInfo>> RecordingWindow::available_monitors() {
    std::lock_guard lock(*mutex_);
    return available_;
}

Result<std::optional<core::MonitorInfo>> RecordingWindow::primary_monitor() {
    std::lock_guard lock(*mutex_);
    return primary_;
}

Result<void> RecordingWindow::set_physical_size(std::uint32_t width, std::uint32_t height) {
    std::lock_guard lock(*mutex_);
    // Each setter changes its own half and keeps the other, so size 800 by 600 followed by
    // position 10, 20 gives one rectangle with all four values, in either order. place_ stays
    // empty until one of them is called.
    auto place = place_.value_or(core::ScreenRect{});
    place.width = width;
    place.height = height;
    place_ = place;
    return {};
}

Result<void> RecordingWindow::set_physical_position(std::int32_t x, std::int32_t y) {
    std::lock_guard lock(*mutex_);
    auto place = place_.value_or(core::ScreenRect{});
    place.x = x;
    place.y = y;
    place_ = place;
    return {};
}

std::optional<core::ScreenRect> RecordingWindow::physical_place() const {
    std::lock_guard lock(*mutex_);
    return place_;
}

std::vector<core::WebWindowSettings> RecordingAppHandle::web_window_requests() const {
    std::lock_guard lock(mutex_);
    return web_requests_;
}

void RecordingAppHandle::refuse_web_windows(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    web_refusal_ = std::move(text);
}

std::shared_ptr<RecordingWindow> RecordingAppHandle::web_window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    if (!web_settings_.contains(label)) return nullptr;
    // Needs no check against end(): a label enters both maps together and window_goes removes it
    // from both, so one found in web_settings_ is also in windows_.
    return windows_.find(label)->second;
}

std::optional<bool> RecordingAppHandle::navigate(std::string_view label, std::string_view url) {
    std::function<bool(std::string_view)> handler;
    {
        std::lock_guard lock(mutex_);
        const auto found = web_settings_.find(label);
        if (found == web_settings_.end()) return std::nullopt;
        // Copied so that it can run without the lock and outlive the entry, should the handler
        // close its own window.
        handler = found->second.on_navigation;
    }
    // A web window without a handler lets every navigation through.
    return handler ? handler(url) : true;
}

void RecordingAppHandle::close_by_hand(std::string_view label) {
    std::shared_ptr<RecordingWindow> window;
    {
        std::lock_guard lock(mutex_);
        const auto found = windows_.find(label);
        if (found == windows_.end()) return;
        // This copy keeps the window alive while window_goes erases the map's reference and then
        // reads the label again.
        window = found->second;
    }
    window_goes(*window, true);
}

void RecordingAppHandle::window_goes(const RecordingWindow& window, bool close_requested) {
    std::function<void(core::WindowEventKind)> handler;
    {
        std::lock_guard lock(mutex_);
        const auto found = windows_.find(window.label());
        // open_window can put a new window under a label in use. Comparing addresses keeps a late
        // close of the old one from removing its successor, and makes a second close or destroy do
        // nothing.
        if (found == windows_.end() || found->second.get() != &window) return;
        windows_.erase(found);
        if (const auto web = web_settings_.find(window.label()); web != web_settings_.end()) {
            // Moved out because the entry is erased on the next line. Windows without web settings
            // leave the handler empty and go silently.
            handler = std::move(web->second.on_event);
            web_settings_.erase(web);
        }
    }
    // Called without the lock, as the shell calls handlers: they may look windows up.
    if (!handler) return;
    // The order matters to the handler: a close gives close_requested and then destroyed, while
    // destroy() gives destroyed alone. By now find_window no longer finds the label.
    if (close_requested) handler(core::WindowEventKind::close_requested);
    handler(core::WindowEventKind::destroyed);
}

Result<void> RecordingAppHandle::emit(std::string_view event, std::string payload_json) {
    {
        std::lock_guard lock(mutex_);
        // Returns before recording and notifying, so a refused event leaves no trace in events()
        // and no listener hears it.
        if (event_refusal_) return fail(*event_refusal_);
        events_.push_back({"", std::string(event), payload_json});
    }
    // The payload was copied into the record, not moved, because the listeners still need it here.
    listeners_.notify(event, payload_json);
    return {};
}

std::uint64_t RecordingAppHandle::listen(std::string event, core::EventHandler handler) {
    return listeners_.add(std::move(event), std::move(handler));
}

void RecordingAppHandle::unlisten(std::uint64_t id) { listeners_.remove(id); }

// Does not consult event_refusal_, so listeners hear these events even while refuse_events holds a
// text.
void RecordingAppHandle::deliver(std::string_view event, const std::string& payload_json) {
    listeners_.notify(event, payload_json);
}

void RecordingAppHandle::refuse_events(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    event_refusal_ = std::move(text);
}

Result<void> RecordingAppHandle::open_url(std::string_view url) {
    std::lock_guard lock(mutex_);
    // Recorded ahead of the refusal, unlike emit, so a test can see which address was asked for
    // even when the call fails.
    urls_.emplace_back(url);
    if (url_refusal_) return fail(*url_refusal_);
    return {};
}

// Passing nullopt lifts the refusal; the other refuse_ methods work the same way.
void RecordingAppHandle::refuse_urls(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    url_refusal_ = std::move(text);
}

std::vector<std::string> RecordingAppHandle::opened_urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}

Result<std::filesystem::path> RecordingAppHandle::resource_dir() const {
    {
        std::lock_guard lock(mutex_);
        if (resource_dir_) return *resource_dir_;
    }
    return core::AppHandle::resource_dir();
}

void RecordingAppHandle::set_resource_dir(std::optional<std::filesystem::path> dir) {
    std::lock_guard lock(mutex_);
    resource_dir_ = std::move(dir);
}

std::shared_ptr<core::WindowHandle> RecordingAppHandle::find_window(std::string_view label) {
    // Misses count too. The counter is atomic because window_lookups reads it without the lock.
    ++lookups_;
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return nullptr;
    return it->second;
}

Result<void> RecordingAppHandle::allow_asset_path(const std::filesystem::path& path, bool recursive) {
    std::lock_guard lock(mutex_);
    allowed_.emplace_back(path, recursive);
    if (asset_refusal_) return fail(*asset_refusal_);
    return {};
}

void RecordingAppHandle::refuse_asset_paths(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    asset_refusal_ = std::move(text);
}

void RecordingAppHandle::request_exit(int code) {
    std::lock_guard lock(mutex_);
    // Only notes the code, in order of the requests; the process runs on.
    exits_.push_back(code);
}

std::shared_ptr<RecordingWindow> RecordingAppHandle::open_window(std::string label) {
    std::lock_guard lock(mutex_);
    auto window = std::make_shared<RecordingWindow>(label, &events_, &mutex_, this);
    // Replaces any window already under this label without telling its handler, where the other
    // two open methods fail on a duplicate. The label is copied into the window first, so it can
    // be moved here.
    windows_[std::move(label)] = window;
    return window;
}

std::vector<RecordedEvent> RecordingAppHandle::events() const {
    std::lock_guard lock(mutex_);
    // A copy taken under the lock, so the caller can walk it while other threads go on recording.
    return events_;
}

void RecordingAppHandle::clear_events() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

std::vector<std::string> RecordingAppHandle::event_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& event : events_) names.push_back(event.name);
    return names;
}

std::vector<std::pair<std::filesystem::path, bool>> RecordingAppHandle::allowed_paths() const {
    std::lock_guard lock(mutex_);
    return allowed_;
}

std::vector<int> RecordingAppHandle::exit_requests() const {
    std::lock_guard lock(mutex_);
    return exits_;
}

}  // namespace ruvo::test

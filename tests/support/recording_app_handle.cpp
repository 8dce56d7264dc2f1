#include "support/recording_app_handle.hpp"

namespace ruvo::test {

Result<void> RecordingWindow::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(*mutex_);
    events_->push_back({label_, std::string(event), std::move(payload_json)});
    return {};
}

Result<void> RecordingWindow::set_icon(const core::RgbaImage& image) {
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

Result<void> RecordingAppHandle::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(mutex_);
    events_.push_back({"", std::string(event), std::move(payload_json)});
    return {};
}

std::shared_ptr<core::WindowHandle> RecordingAppHandle::find_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return nullptr;
    return it->second;
}

Result<void> RecordingAppHandle::allow_asset_path(const std::filesystem::path& path, bool recursive) {
    std::lock_guard lock(mutex_);
    allowed_.emplace_back(path, recursive);
    return {};
}

void RecordingAppHandle::request_exit(int code) {
    std::lock_guard lock(mutex_);
    exits_.push_back(code);
}

std::shared_ptr<RecordingWindow> RecordingAppHandle::open_window(std::string label) {
    std::lock_guard lock(mutex_);
    auto window = std::make_shared<RecordingWindow>(label, &events_, &mutex_);
    windows_[std::move(label)] = window;
    return window;
}

std::vector<RecordedEvent> RecordingAppHandle::events() const {
    std::lock_guard lock(mutex_);
    return events_;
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

#pragma once
// A window of the shell as callers hold it. Every operation may be called from any thread: it
// is carried out on the main thread, and fails only when the window is already gone.

#include <memory>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"

namespace ruvo::shell {

namespace detail {
class AppCore;
}

struct WindowState {
    std::string title;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
};

class Window : public core::WindowHandle {
public:
    Window(std::string label, std::weak_ptr<detail::AppCore> core);

    std::string label() const override { return label_; }
    Result<void> show() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;
    // A close request: the window-event hook may keep the window open.
    Result<void> close() override;
    Result<void> emit(std::string_view event, std::string payload_json) override;
    // Refuses an image whose pixels do not fill its size, and, like the base, any image on a
    // window that shows no icon (the headless backend's).
    Result<void> set_icon(const core::RgbaImage& image) override;

    Result<void> hide();
    Result<void> toggle_maximize();
    Result<void> center();
    Result<void> start_dragging();
    Result<void> set_title(std::string title);
    // Closes without asking the window-event hook.
    Result<void> destroy() override;

    // Asked on the window thread; a caller there is answered at once, others wait for it.
    Result<std::optional<core::MonitorInfo>> current_monitor() override;
    Result<std::vector<core::MonitorInfo>> available_monitors() override;
    Result<std::optional<core::MonitorInfo>> primary_monitor() override;
    Result<void> set_physical_size(std::uint32_t width, std::uint32_t height) override;
    Result<void> set_physical_position(std::int32_t x, std::int32_t y) override;
    // The outer place on the screen; none on a backend without a screen.
    Result<std::optional<core::ScreenRect>> physical_bounds();

    // What the window last reported; current once pending operations have run.
    Result<WindowState> state() const;

private:
    std::string label_;
    std::weak_ptr<detail::AppCore> core_;
};

}  // namespace ruvo::shell

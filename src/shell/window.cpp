// The window icon: the image is checked here, on the caller's thread, so that a bad one is
// refused at once instead of reaching GdkPixbuf, which trusts the size it is given.

#include <climits>
#include <cstdint>

#include "shell/detail/app_core.hpp"
#include "shell/window.hpp"

namespace ruvo::shell {
namespace {

Result<void> check_icon_image(const core::RgbaImage& image) {
    if (image.width == 0 || image.height == 0) return fail("The icon image is empty.");
    // GdkPixbuf takes int sizes and an int row stride.
    if (image.width > INT_MAX / 4 || image.height > INT_MAX) return fail("The icon image is too large.");
    if (image.pixels.size() != std::uint64_t{image.width} * image.height * 4) {
        return fail("The icon image's pixels do not match its size.");
    }
    return {};
}

}  // namespace

Result<void> Window::set_icon(const core::RgbaImage& image) {
    const auto core = core_.lock();
    if (!core) return fail("the application has ended");
    if (auto checked = check_icon_image(image); !checked) return checked;
    const auto shows = core->window_shows_icon(label_);
    if (!shows) return fail(shows.error());
    if (!*shows) return core::WindowHandle::set_icon(image);
    return core->with_window(label_, [image](detail::BackendWindow& window) { window.set_icon(image); });
}

}  // namespace ruvo::shell

/*
 * Turns a variant name into embedded PNG bytes and applies them to the main window and the
 * shortcut icons. set_app_icon normalises the name first, since app_icon_png compares it exactly
 * and gives blue for anything but "dark". The window icon is set on the calling thread, and the
 * shortcut update follows on a detached one.
 */
#include "desktop/app_icon.hpp"

#include <fmt/format.h>

#include <thread>

#include "core/text/utf8.hpp"
#include "desktop/app_icon_images.hpp"
#include "desktop/image_file.hpp"
#include "desktop/resample.hpp"

namespace ruvo::desktop {

namespace {

constexpr std::uint32_t window_icon_size = 256;

std::string_view as_bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

std::string normalize_app_icon(std::string_view text) {
    return core::to_lower_unicode(core::trim_white_space(text)) == "dark" ? "dark" : "blue";
}

std::string_view app_icon_png(std::string_view variant) {
    if (variant == "dark") return as_bytes(detail::dark_icon_png, detail::dark_icon_png_size);
    return as_bytes(detail::blue_icon_png, detail::blue_icon_png_size);
}

void set_app_icon(core::AppHandle& app, std::string_view variant, ShortcutIconPlaces places) {
    std::string normalized = normalize_app_icon(variant);
    const std::string_view png = app_icon_png(normalized);
    const auto image = decode_image(png, ImageFormat::png);
    // A picture that does not decode ends the call here, so the shortcut icons stay as they were
    // too.
    if (!image) return;
    if (const auto window = app.find_window("main")) {
        (void)window->set_icon(resample(*image, window_icon_size, window_icon_size, ResampleFilter::lanczos3));
    }
    // Capturing png as a view is enough, because it points into the embedded arrays, which last as
    // long as the program.
    std::thread([variant = std::move(normalized), png, places = std::move(places)] {
        shortcut_icon_thread(variant, png, places);
    }).detach();
}

void shortcut_icon_thread(const std::string& variant, std::string_view png, const ShortcutIconPlaces& places) {
    if (auto updated = update_shortcut_icons(variant, png, places); !updated) {
        fmt::print(stderr, "[RUVO] Updating shortcut icons failed: {}\n", updated.error());
    }
}

}  // namespace ruvo::desktop

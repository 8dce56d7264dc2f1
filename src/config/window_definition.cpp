/*
 * Turns a page text into an address, supplies the main window's settings and checks labels before
 * a window is opened. Classification relies on parse_url, so a text it refuses becomes an app path
 * instead of an error.
 */
#include "config/window_definition.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/url.hpp"

namespace ruvo::config {

PageAddress page_address_from_text(std::string_view text) {
    const auto url = parse_url(text);
    if (!url) return {PageAddressKind::App, std::string(text)};
    const bool web = url->scheme == "http" || url->scheme == "https";
    return {web ? PageAddressKind::External : PageAddressKind::Custom, std::string(text)};
}

WindowDefinition main_window_definition() {
    // Starts from the defaults of WindowDefinition, so a changed default there also reaches each
    // setting not assigned below.
    WindowDefinition window;
    window.label = std::string(main_window_label);
    window.title = "RUVO";
    window.center = true;
    window.width = 1100;
    window.height = 680;
    window.min_width = 900;
    window.min_height = 560;
    window.maximizable = false;
    window.transparent = true;
    window.decorations = false;
    // Drops go to the page, which handles them itself.
    window.drag_drop_enabled = false;
    return window;
}

Result<void> check_window_label(std::string_view label) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    };
    if (label.empty()) return fail("a window label must not be empty");
    if (!std::ranges::all_of(label, allowed)) {
        return fail(fmt::format("window label `{}` may hold only letters, digits and \"-\", \"/\", \":\", \"_\"",
                                label));
    }
    return {};
}

// The comparison is exact, so "Main" and "main" may coexist. The answer holds for the labels
// passed in; a window opened afterwards is not seen.
Result<void> check_new_window(const WindowDefinition& definition, std::span<const std::string> labels_in_use) {
    if (auto valid = check_window_label(definition.label); !valid) return valid;
    if (std::ranges::find(labels_in_use, definition.label) != labels_in_use.end()) {
        return fail(fmt::format("a window labelled `{}` already exists", definition.label));
    }
    return {};
}

}  // namespace ruvo::config

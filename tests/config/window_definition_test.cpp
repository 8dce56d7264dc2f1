/*
 * Checks the built-in main window, the sorting of page addresses into kinds, and the test a new
 * window must pass. The main window is first compared with its expected values, then reset field
 * by field towards a default definition to show how little it changes. The label tests use a list
 * of open windows and vary the label alone.
 */
#include "config/window_definition.hpp"

#include <gtest/gtest.h>

namespace ruvo::config {
namespace {

TEST(MainWindow, IsFramelessTransparentAndCentredAtItsSize) {
    const auto window = main_window_definition();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "RUVO");
    EXPECT_TRUE(window.create);
    EXPECT_EQ(window.url.kind, PageAddressKind::App);
    EXPECT_EQ(window.url.value, "index.html");
    EXPECT_TRUE(window.center);
    EXPECT_EQ(window.width, 1100);
    EXPECT_EQ(window.height, 680);
    EXPECT_EQ(window.min_width, 900);
    EXPECT_EQ(window.min_height, 560);
    // The size limits and the position are optional and must be unset; the window is placed by
    // center instead.
    EXPECT_FALSE(window.max_width || window.max_height || window.x || window.y);
    EXPECT_FALSE(window.maximizable);
    EXPECT_TRUE(window.minimizable && window.closable && window.resizable);
    EXPECT_TRUE(window.transparent);
    EXPECT_FALSE(window.decorations);
    EXPECT_TRUE(window.shadow);
    EXPECT_FALSE(window.drag_drop_enabled);
}

TEST(MainWindow, DiffersFromTheDefaultsInTenFieldsOnly) {
    auto window = main_window_definition();
    const WindowDefinition defaults;
    // Put the ten fields back; what remains must be the defaults.
    window.title = defaults.title;
    // A field changed on purpose in the main window, if it is compared below, must be put back
    // here as well, or the comparison fails.
    window.center = defaults.center;
    window.width = defaults.width;
    window.height = defaults.height;
    window.min_width = defaults.min_width;
    window.min_height = defaults.min_height;
    window.maximizable = defaults.maximizable;
    window.transparent = defaults.transparent;
    window.decorations = defaults.decorations;
    window.drag_drop_enabled = defaults.drag_drop_enabled;
    EXPECT_EQ(window.label, defaults.label);
    EXPECT_EQ(window.url.value, defaults.url.value);
    EXPECT_EQ(window.title_bar_style, defaults.title_bar_style);
    EXPECT_EQ(window.scroll_bar_style, defaults.scroll_bar_style);
    EXPECT_EQ(window.allow_link_preview, defaults.allow_link_preview);
    EXPECT_EQ(window.general_autofill_enabled, defaults.general_autofill_enabled);
    EXPECT_EQ(window.focus, defaults.focus);
    EXPECT_EQ(window.visible, defaults.visible);
}

TEST(PageAddress, TellsUrlsFromAppPaths) {
    // A text without a scheme is an app path, even with a query. http and https are External in
    // any case, and another scheme is Custom.
    const struct {
        const char* text;
        PageAddressKind kind;
    } cases[] = {
        {"index.html", PageAddressKind::App},
        {"index.html?server-overview=1", PageAddressKind::App},
        {"https://login.example.com/oauth", PageAddressKind::External},
        {"HTTP://example.com/", PageAddressKind::External},
        {"ruvo://localhost/index.html", PageAddressKind::Custom},
    };
    for (const auto& c : cases) {
        const auto address = page_address_from_text(c.text);
        EXPECT_EQ(address.kind, c.kind) << c.text;
        EXPECT_EQ(address.value, c.text);
    }
}

TEST(NewWindow, NeedsAFreeLabelOfTheLabelAlphabet) {
    const std::vector<std::string> open = {"main", "server-overview"};
    // Starts from the defaults and sets the label alone, so nothing else can decide the outcome.
    const auto with_label = [](std::string label) {
        WindowDefinition window;
        window.label = std::move(label);
        return window;
    };
    // Besides letters and digits, these show that the hyphen, slash, colon and underscore are
    // allowed.
    for (const char* label : {"skin-preview", "tools/editor:1", "A_b-9"}) {
        EXPECT_TRUE(check_new_window(with_label(label), open)) << label;
    }
    // A definition without a label is labelled "main", which is taken.
    auto second_main = check_new_window(WindowDefinition{}, open);
    ASSERT_FALSE(second_main);
    EXPECT_EQ(second_main.error(), "a window labelled `main` already exists");
    // This label is well formed, so the refusal comes from the list of open windows.
    EXPECT_FALSE(check_new_window(with_label("server-overview"), open));
    EXPECT_TRUE(check_new_window(with_label("Main"), open));  // labels compare case-sensitively
    // None of these is open, so they fail on their form: empty, or with a space, pattern sign,
    // dot, backslash or non-ASCII letter. Both functions must agree, since a label refused on its
    // own may not pass as a new window.
    for (const char* label : {"", "main window", "main*", "ma?n", "[main]", "wïndow", "a.b", "a\\b"}) {
        EXPECT_FALSE(check_new_window(with_label(label), open)) << label;
        EXPECT_FALSE(check_window_label(label)) << label;
    }
}

}  // namespace
}  // namespace ruvo::config

/*
 * Checks the reader that turns JSON into a window definition. It first pins the set of accepted
 * keys, then the defaults for an empty object, then a long object that touches many kinds of value
 * and both key spellings. The rest concerns strictness: which odd values are mapped to a fallback,
 * which refuse the definition, and with what exact error. Most tests feed text to
 * read_window_definition; the last passes an already parsed value to read_window_definition_value.
 */
#include "config/window_definition_json.hpp"

#include <set>

#include <gtest/gtest.h>

namespace ruvo::config {
namespace {

// With 61 fields, 97 keys leave 36 that are further spellings of a field already named.
TEST(WindowDefinitionKeys, AcceptsNinetySevenKeysForSixtyOneFields) {
    const auto keys = window_definition_keys();
    EXPECT_EQ(keys.size(), 97u);
    // The list may not repeat a key: a set of the same size proves that.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 97u);
    const std::set<std::string> accepted(keys.begin(), keys.end());
    // The spellings are not regular. One field takes an underscore form besides its hyphenated
    // one, but min_width is refused, and windowClassname has no hyphenated form. A rule that
    // derives keys mechanically would break these cases.
    for (const char* key : {"user-agent", "drag-drop-enabled", "min-width", "always-on-top", "general-autofill-enabled",
                            "visible-on-all-workspaces", "disable-input-accessory-view", "disable_input_accessory_view",
                            "windowClassname", "requested-by-scene-identifier", "label", "x"}) {
        EXPECT_TRUE(accepted.contains(key)) << key;
    }
    EXPECT_FALSE(accepted.contains("window-classname"));
    EXPECT_FALSE(accepted.contains("min_width"));
}

TEST(ReadWindowDefinition, TakesTheDefaultsForWhatIsLeftOut) {
    auto window = read_window_definition("{}");
    ASSERT_TRUE(window) << window.error();
    // The default label is a real one, so two definitions without a label clash once both become
    // windows.
    EXPECT_EQ(window->label, "main");
    EXPECT_EQ(window->url.value, "index.html");
    EXPECT_EQ(window->width, 800);
    EXPECT_EQ(window->height, 600);
    EXPECT_TRUE(window->create && window->shadow && window->drag_drop_enabled);
}

TEST(ReadWindowDefinition, ReadsBothSpellingsAndEveryKindOfValue) {
    // Camel-case and hyphenated keys are mixed on purpose, as are whole and fractional numbers.
    // Null appears for maxHeight and devtools, which can be unset; the error table below shows
    // that plain booleans and numbers such as center and width refuse it.
    auto window = read_window_definition(R"({
        "label": "skin-preview", "url": "https://example.com/x", "width": 640, "height": 700.5,
        "min-width": 320, "maxHeight": null, "x": 10, "always-on-top": true, "theme": "DARK",
        "titleBarStyle": "Overlay", "scroll-bar-style": "fluentOverlay", "backgroundThrottling": "suspend",
        "disable_input_accessory_view": true, "preventOverflow": {"width": 4, "height": 8},
        "backgroundColor": [1, 2, 3], "trafficLightPosition": {"x": 1, "y": 2.5},
        "windowEffects": {"effects": ["mica"], "radius": 3}, "proxy-url": "http://127.0.0.1:8080",
        "dataStoreIdentifier": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15], "devtools": null, "user-agent": "UA"
    })");
    ASSERT_TRUE(window) << window.error();
    EXPECT_EQ(window->label, "skin-preview");
    // The kind is worked out from the text of the address; the JSON does not state it.
    EXPECT_EQ(window->url.kind, PageAddressKind::External);
    EXPECT_EQ(window->height, 700.5);
    EXPECT_EQ(window->min_width, 320);
    EXPECT_FALSE(window->max_height);
    EXPECT_EQ(window->x, 10);
    EXPECT_FALSE(window->y);  // placed by "center" or the system, since x alone does not place it
    EXPECT_TRUE(window->always_on_top);
    // Theme is matched without regard to case, so "DARK" in the input is enough.
    EXPECT_EQ(window->theme, Theme::Dark);
    EXPECT_EQ(window->title_bar_style, TitleBarStyle::Overlay);
    EXPECT_EQ(window->scroll_bar_style, ScrollBarStyle::FluentOverlay);
    EXPECT_EQ(window->background_throttling, BackgroundThrottling::Suspend);
    EXPECT_TRUE(window->disable_input_accessory_view);
    ASSERT_TRUE(window->prevent_overflow);
    // The setting can hold more than one type, and std::get throws if the JSON object was not read
    // as margins.
    EXPECT_EQ(std::get<OverflowMargin>(*window->prevent_overflow).height, 8u);
    // Three colour channels were given, so alpha is filled in as opaque.
    EXPECT_EQ(window->background_color->alpha, 255);
    EXPECT_EQ(window->traffic_light_position->y, 2.5);
    EXPECT_EQ(window->window_effects->effects, std::vector<std::string>{"mica"});
    EXPECT_EQ(window->proxy_url, "http://127.0.0.1:8080");
    // The identifier has sixteen bytes, so index 15 is the last one and shows that the list was
    // read to its end.
    EXPECT_EQ((*window->data_store_identifier)[15], 15);
    EXPECT_FALSE(window->devtools);
    EXPECT_EQ(window->user_agent, "UA");
}

// These two fields never refuse an unknown word: "night" falls back to Light and "x" to Standard,
// the same style "visible" gives. Scroll bar style and background throttling behave differently
// and reject unknown words, as the error table shows.
TEST(ReadWindowDefinition, MapsThemeAndTitleBarStyleWithoutRegardToCase) {
    const struct {
        const char* json;
        Theme theme;
        TitleBarStyle style;
    } cases[] = {
        {R"({"theme": "dark", "titleBarStyle": "transparent"})", Theme::Dark, TitleBarStyle::Transparent},
        {R"({"theme": "Dark", "titleBarStyle": "OVERLAY"})", Theme::Dark, TitleBarStyle::Overlay},
        {R"({"theme": "light", "titleBarStyle": "visible"})", Theme::Light, TitleBarStyle::Standard},
        {R"({"theme": "night", "title-bar-style": "x"})", Theme::Light, TitleBarStyle::Standard},
    };
    for (const auto& c : cases) {
        auto window = read_window_definition(c.json);
        ASSERT_TRUE(window) << c.json << ": " << window.error();
        EXPECT_EQ(window->theme, c.theme) << c.json;
        EXPECT_EQ(window->title_bar_style, c.style) << c.json;
    }
}

TEST(ReadWindowDefinition, RefusesTheWholeDefinitionWithTheReadersError) {
    // Errors name a repeated field by its camel-case name, whichever spellings collided, but quote
    // an unknown key as it was written. Nested objects are held to the same rules: repeated,
    // unknown and missing fields are refused there too. JSON positions count from 1: in the last
    // case the object closes at column 14, a space follows, and the stray x is at column 16.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"minWidth": 1, "min-width": 2})", "duplicate field `minWidth`"},
        {R"({"width": 1, "width": 2})", "duplicate field `width`"},
        {R"({"disable-input-accessory-view": true, "disable_input_accessory_view": false})",
         "duplicate field `disableInputAccessoryView`"},
        {R"({"minwidth": 1})", "unknown field `minwidth`"},
        {R"({"Label": "x"})", "unknown field `Label`"},
        {R"({"window-classname": "x"})", "unknown field `window-classname`"},
        {R"({"center": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"center": null})", "invalid type: null, expected a boolean"},
        {R"({"width": "800"})", "invalid type: string \"800\", expected a number"},
        {R"({"width": null})", "invalid type: null, expected a number"},
        {R"({"label": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"scrollBarStyle": "Default"})", "unknown variant `Default`, expected `default` or `fluentOverlay`"},
        {R"({"backgroundThrottling": "off"})", "unknown variant `off`, expected one of `disabled`, `suspend`, `throttle`"},
        {R"({"backgroundColor": [1, 2, 300]})", "invalid value: integer `300`, expected u8"},
        {R"({"backgroundColor": [1, 2]})", "invalid length 2, expected 3 or 4 colour channels"},
        {R"({"preventOverflow": {"width": 1}})", "missing field `height`"},
        {R"({"preventOverflow": {"width": 1, "height": 2, "depth": 3}})", "unknown field `depth`"},
        {R"({"proxyUrl": "localhost:8080 x"})", "invalid value: string \"localhost:8080 x\", expected a URL"},
        {R"({"trafficLightPosition": {"x": 1, "y": 2, "x": 3}})", "duplicate field `x`"},
        {R"([1, 2])", "invalid type: sequence, expected a window definition"},
        {R"({"label": "a",)", "invalid JSON at line 1 column 15"},  // just past the end
        {"{\n  \"label\": tru\n}", "invalid JSON at line 2 column 15"},
        {R"({"label": "a"} x)", "invalid JSON at line 1 column 16"},
    };
    for (const auto& c : cases) {
        auto window = read_window_definition(std::string_view(c.json));
        ASSERT_FALSE(window) << c.json;
        // The whole text is compared, so rewording a message or changing what it quotes fails
        // here.
        EXPECT_EQ(window.error(), c.error) << c.json;
    }
}

TEST(ReadWindowDefinition, CatchesBothSpellingsInAParsedValueToo) {
    // Parsing merges an exact repeat before the reader sees it, but two spellings are two
    // different keys and both survive. The reader therefore has to map them to one field and
    // notice the clash itself.
    const auto value = nlohmann::ordered_json::parse(R"({"alwaysOnTop": true, "always-on-top": false})");
    auto window = read_window_definition_value(value);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error(), "duplicate field `alwaysOnTop`");
}

}  // namespace
}  // namespace ruvo::config

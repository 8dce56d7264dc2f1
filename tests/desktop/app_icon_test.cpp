/*
 * Covers the choice of app icon from the setting's text to the window and the desktop entries. The
 * text is reduced to one of two variants, whose embedded PNG is decoded and scaled for the main
 * window before set_app_icon returns. The entries are rewritten afterwards on a detached thread,
 * so the tests must wait for its marker file before they look at them.
 */
#include "desktop/app_icon.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/image_file.hpp"
#include "desktop/resample.hpp"
#include "shortcut_fixture.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::desktop {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(NormalizeAppIcon, Table) {
    // Trimming covers Unicode spaces such as U+3000, and case is ignored. The whole word must
    // match: "dark mode" falls back to blue like any unknown text.
    const std::pair<const char*, const char*> cases[] = {
        {"dark", "dark"}, {"Dark", "dark"}, {" \u3000DARK\n", "dark"}, {"blue", "blue"},
        {"", "blue"},     {"red", "blue"},  {"dark mode", "blue"},
    };
    for (const auto& [text, variant] : cases) EXPECT_EQ(normalize_app_icon(text), variant) << text;
}

TEST(AppIconPng, BothVariantsAre512PixelPicturesOfTheirOwn) {
    const auto blue = decode_image(app_icon_png("blue"), ImageFormat::png);
    const auto dark = decode_image(app_icon_png("dark"), ImageFormat::png);
    ASSERT_TRUE(blue && dark);
    for (const auto* image : {&*blue, &*dark}) {
        EXPECT_EQ(image->width, 512u);
        EXPECT_EQ(image->height, 512u);
        EXPECT_EQ(image->pixels[3], 0) << "transparent corners";
        // Pixels are stored row by row with four bytes each, so this is the alpha byte of the
        // pixel at (256, 256).
        EXPECT_EQ(image->pixels[(256 * 512 + 256) * 4 + 3], 255) << "an opaque middle";
    }
    EXPECT_NE(blue->pixels, dark->pixels);
    EXPECT_EQ(app_icon_png("anything"), app_icon_png("blue"));
}

class SetAppIcon : public test::ShortcutHome {
protected:
    // The shortcut thread is detached: its last step, the marker, says it is done.
    bool wait_for_marker() const {
        for (auto waited = 0ms; waited < 60s; waited += 20ms) {
            if (fs::exists(data / "app-icon-applied.txt")) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    test::RecordingAppHandle app;
};

TEST_F(SetAppIcon, SetsTheWindowIconAndUpdatesTheEntriesLater) {
    const auto window = app.open_window("main");
    set_app_icon(app, "  Dark ", places());

    const auto icon = window->icon();
    ASSERT_TRUE(icon) << "set before the call returns";
    // The expected icon takes the same path, 512 to 256 pixels with Lanczos, so the comparison can
    // be exact.
    EXPECT_EQ(*icon, resample(decode_image(app_icon_png("dark"), ImageFormat::png).value(), 256, 256,
                              ResampleFilter::lanczos3));
    ASSERT_TRUE(wait_for_marker());
    EXPECT_EQ(icon_of("home/.local/share/applications/ruvo.desktop"), (data / "app-icon-dark.ico").string());
}

TEST_F(SetAppIcon, WithoutAMainWindowOrWithARefusedIconTheEntriesAreStillUpdated) {
    const auto other = app.open_window("settings");
    set_app_icon(app, "blue", places());
    // Only the window called main gets the icon; other windows are left alone.
    EXPECT_EQ(other->icons_set, 0);
    ASSERT_TRUE(wait_for_marker());
    EXPECT_EQ(icon_of("home/Schreibtisch/ruvo.desktop"), (data / "app-icon-blue.ico").string());

    // The marker of the first call must go, or the next wait would return at once and read the old
    // entries.
    fs::remove(data / "app-icon-applied.txt");
    const auto main = app.open_window("main");
    main->refuse_icon = true;
    set_app_icon(app, "dark", places());
    // Counts the attempt: the window was asked once and refused, and the entries still change
    // below.
    EXPECT_EQ(main->icons_set, 1);
    ASSERT_TRUE(wait_for_marker());
    EXPECT_EQ(icon_of("home/Schreibtisch/ruvo.desktop"), (data / "app-icon-dark.ico").string());
}

}  // namespace
}  // namespace ruvo::desktop

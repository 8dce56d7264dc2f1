// The desktop shell for real: a GTK window with WebKitGTK under Xvfb loads the fixture page
// through the custom scheme, the page calls a command, the window gets an icon, and a screenshot
// is kept.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "shell_harness.hpp"
#include "support/virtual_display.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace {

const std::filesystem::path screenshot = std::filesystem::path(RUVO_TEST_OUTPUT_DIR) / "desktop-shell.png";

// Not square, and its last pixel differs, so a swapped size or a wrong row stride shows.
core::RgbaImage icon_image() {
    core::RgbaImage image{48, 32, {}};
    for (std::uint32_t i = 0; i < image.width * image.height; ++i) image.pixels.insert(image.pixels.end(), {10, 20, 30, 200});
    std::copy_n(std::array<std::uint8_t, 4>{250, 1, 2, 255}.begin(), 4, image.pixels.end() - 4);
    return image;
}

std::string pixel_text(const guchar* pixel) { return fmt::format("{},{},{},{}", pixel[0], pixel[1], pixel[2], pixel[3]); }

// Main thread: the icon of the window titled `title` as GTK holds it.
std::string describe_icon(const char* title) {
    std::string text = "no such window";
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (g_strcmp0(gtk_window_get_title(window), title) != 0) continue;
        GdkPixbuf* icon = gtk_window_get_icon(window);
        if (!icon) {
            text = "no icon";
            break;
        }
        const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
        const guchar* pixels = gdk_pixbuf_read_pixels(icon);
        const guchar* last = pixels + (height - 1) * gdk_pixbuf_get_rowstride(icon) + (width - 1) * 4;
        text = fmt::format("{}x{} alpha {} first {} last {}", width, height, gdk_pixbuf_get_has_alpha(icon) != 0,
                           pixel_text(pixels), pixel_text(last));
        break;
    }
    g_list_free(windows);
    return text;
}

TEST(DesktopEndToEnd, WindowRendersThePageWhichCallsThroughTheScheme) {
    std::filesystem::create_directories(screenshot.parent_path());
    std::filesystem::remove(screenshot);
    const auto run = run_disabled_tests_in_virtual_display("DISABLED_DesktopChild.*");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(passed_one_test(run)) << run.output;
    EXPECT_TRUE(std::filesystem::exists(screenshot));
}

// Runs only inside the virtual display that the test above starts.
TEST(DISABLED_DesktopChild, OpenCallEmitScreenshotExit) {
    TableSink sink;
    shell::ShellConfig config;
    config.version = "0.19.3";
    config.backend = shell::BackendKind::desktop;
    config.windows = {shell::WindowOptions{.label = "main", .title = "RUVO", .url = "index.html", .width = 900, .height = 560,
                                        .min_width = 640, .min_height = 400, .maximizable = false, .decorations = false,
                                        .transparent = true, .center = true}};
    config.access_check = [](const shell::AccessRequest& request) {
        return table_access_check({{"main", "plugin:event|listen"}, {"main", "plugin:event|emit"}}, request);
    };
    config.command_sink = [&](shell::CommandCall call) { return sink(std::move(call)); };
    config.asset_source = fixture_assets;
    std::vector<std::string> launched;  // main thread only
    config.url_launcher = [&](std::string_view url) {
        launched.emplace_back(url);
        return Result<void>{};
    };
    auto app = shell::AppBuilder(std::move(config)).build();
    ASSERT_TRUE(app) << app.error();
    std::mutex mutex;
    std::vector<std::string> echoes;
    for (const auto* event : {"answer-shown", "tick-seen"}) {
        (*app)->listen(event, [&, event](const std::string& payload) {
            std::lock_guard lock(mutex);
            echoes.push_back(std::string(event) + " " + payload);
        });
    }
    const auto echoed = [&](std::size_t count) {
        std::lock_guard lock(mutex);
        return echoes.size() >= count;
    };
    const auto launched_count = [&] {
        std::promise<std::size_t> count;
        (*app)->run_on_main_thread([&] { count.set_value(launched.size()); });
        return count.get_future().get();
    };
    std::string icon_seen;  // main thread, read after the run
    std::thread driver([&] {
        EXPECT_TRUE((*app)->window("main")->set_icon(icon_image()));
        // Carried out in order on the main thread, so the icon is set by then.
        (*app)->run_on_main_thread([&] { icon_seen = describe_icon("RUVO"); });
        // The page answers once its listeners are in place.
        EXPECT_TRUE(wait_until([&] { return echoed(1); }));
        (void)(*app)->emit("tick", R"({"n":1})");
        EXPECT_TRUE(wait_until([&] { return echoed(2); }));
        (void)(*app)->emit("go", R"("https://example.org/away")");
        EXPECT_TRUE(wait_until([&] { return launched_count() == 1; }));  // the navigation was decided
        (void)(*app)->emit("tick", R"({"n":2})");  // answered only if the page stayed
        EXPECT_TRUE(wait_until([&] { return echoed(3); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // painted, for the screenshot only
        const auto shot = run_tool({"import", "-window", "root", screenshot.string()});
        if (shot.exit_code != 0) std::fprintf(stderr, "screenshot failed: %s\n", shot.output.c_str());
        (*app)->request_exit(0);
    });
    const int code = (*app)->run();
    driver.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(icon_seen, "48x32 alpha true first 10,20,30,200 last 250,1,2,255");
    EXPECT_EQ(sink.names(), std::vector<std::string>{"greet"});
    EXPECT_EQ(echoes, (std::vector<std::string>{R"(answer-shown "hello page")", R"(tick-seen {"n":1})", R"(tick-seen {"n":2})"}));
    EXPECT_EQ(launched, std::vector<std::string>{"https://example.org/away"});  // to the opener, not into the window
}

}  // namespace
}  // namespace ruvo::test

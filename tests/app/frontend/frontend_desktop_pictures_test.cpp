// Play, Settings and Skins in the real WebKitGTK main window under Xvfb, every service
// unreachable: the pictures of the headless walk, taken in the engine players run. The test
// steps the page through the window's own web view, as a player's clicks would.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/startup/run.hpp"
#include "app/startup/running_launcher.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/virtual_display.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace desktop_pictures_detail {

namespace fs = std::filesystem;

const fs::path pictures = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";

// Main thread: the web view of the window titled "RUVO".
WebKitWebView* main_view() {
    WebKitWebView* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        // g_strcmp0 accepts a null title, so untitled windows are passed over.
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), "RUVO") != 0) continue;
        if (auto* child = gtk_bin_get_child(GTK_BIN(item->data)); child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
    }
    // The list belongs to the caller but the windows in it do not, so only the list is freed.
    g_list_free(windows);
    return found;
}

// Runs an async function body in the page and gives its answer as text ("" when it failed).
std::string in_page(shell::App& app, std::string body) {
    // Shared, because the caller may stop waiting before the page answers; a late callback then
    // still has a promise to fill. Call this from a thread other than the main one: the answer is
    // delivered by the main loop, which a waiting main thread would hold up.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    app.run_on_main_thread([answer, body = std::move(body)] {
        auto* view = main_view();
        // Answers at once when there is no web view, which spares the caller the whole time-out.
        if (!view) return answer->set_value("");
        // The text is the body of an async function, so it may use `return` and `await`. The
        // callback is a plain C function and cannot capture, so the promise travels through the
        // data pointer.
        webkit_web_view_call_async_javascript_function(
            view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes over the heap copy made for the call, so it is freed whichever way the
                // callback ends.
                std::unique_ptr<std::shared_ptr<std::promise<std::string>>> held(static_cast<std::shared_ptr<std::promise<std::string>>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                std::string text;
                // The value is null when the script threw or could not run; the text then stays
                // empty.
                if (value) {
                    char* raw = jsc_value_to_string(value);
                    text = raw ? raw : "";
                    g_free(raw);
                    g_object_unref(value);
                }
                if (error) g_error_free(error);
                (*held)->set_value(text);
            },
            new std::shared_ptr<std::promise<std::string>>(answer));
    });
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? future.get() : "";
}

// Waits in the page (at most 60 s) until the selector shows the text, then for two painted frames.
constexpr const char* await_text = R"(
const deadline = Date.now() + 60000;
while (Date.now() < deadline) {
  const found = [...document.querySelectorAll(selector)].some((node) => node.textContent.includes(text));
  if (found) {
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    return 'shown';
  }
  await new Promise((done) => setTimeout(done, 50));
}
return 'missing';
)";

// An empty `nav` stays on the present screen. Selector and text are pasted into single-quoted
// JavaScript strings, so neither may contain a single quote or a backslash.
std::string show(shell::App& app, const std::string& nav, const std::string& selector, const std::string& text) {
    if (!nav.empty()) in_page(app, "document.getElementById('" + nav + "').click(); return 'clicked';");
    return in_page(app, "const selector = '" + selector + "'; const text = '" + text + "';" + await_text);
}

// Takes the whole root window of the current display, which is why the child test runs on a
// virtual one.
bool picture(const std::string& name) {
    return run_tool({"import", "-window", "root", (pictures / (name + ".png")).string()}).exit_code == 0;
}

TEST(FrontendDesktopPictures, PlaySettingsAndSkinsInTheRealWindow) {
    fs::create_directories(pictures);
    // Old pictures are removed first, so that those found at the end come from this run.
    for (const char* name : {"desktop-play", "desktop-settings", "desktop-skins"}) fs::remove(pictures / (std::string(name) + ".png"));
    const auto run = run_disabled_tests_in_virtual_display("DISABLED_FrontendDesktopPicturesChild.*");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // The exit code alone is not enough: Google Test also ends with 0 when the filter matches no
    // test.
    EXPECT_TRUE(passed_one_test(run)) << run.output;
    for (const char* name : {"desktop-play", "desktop-settings", "desktop-skins"}) {
        EXPECT_TRUE(fs::exists(pictures / (std::string(name) + ".png"))) << name;
    }
}

// Runs only inside the virtual display that the test above starts.
TEST(DISABLED_FrontendDesktopPicturesChild, ThreeScreens) {
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    // Declared outside run(), which keeps this thread busy until the driver asks for the exit; the
    // driver is started in the callback and joined after run() returns.
    std::thread driver;
    const int code = app::run({.argv = {"ruvo"},
                               .backend = shell::BackendKind::desktop,
                               .on_built = [&](shell::App& app) {
                                   // Shared by the listener and the driver, so it lives as long as
                                   // either of them, and atomic because they may run on different
                                   // threads.
                                   auto ready = std::make_shared<std::atomic<bool>>(false);
                                   app.listen("page-ready", [ready](const std::string&) { *ready = true; });
                                   driver = std::thread([&app, ready] {
                                       EXPECT_TRUE(test::wait_until([&ready] { return ready->load(); }, std::chrono::seconds(90)))
                                           << "the page never got ready";
                                       // No navigation for the first picture: Play is the screen
                                       // shown at the start, and with every endpoint closed its
                                       // picker reports the failure.
                                       EXPECT_EQ(show(app, "", "section.picker", "could not be reached"), "shown");
                                       EXPECT_TRUE(picture("desktop-play"));
                                       EXPECT_EQ(show(app, "nav-settings", "main h1", "Settings"), "shown");
                                       EXPECT_TRUE(picture("desktop-settings"));
                                       EXPECT_EQ(show(app, "nav-skins", "main h1", "Skins"), "shown");
                                       EXPECT_TRUE(picture("desktop-skins"));
                                       // The checks above are expectations, not assertions, so a
                                       // failed one still gets here; without this request run()
                                       // would not return.
                                       app.request_exit(0);
                                   });
                               }});
    // A std::thread destroyed while still joinable would terminate the process.
    driver.join();
    EXPECT_EQ(code, 0);
}

}  // namespace desktop_pictures_detail
}  // namespace ruvo::test

// The headless shell with a real browser: the fixture page's own script calls through the
// bridge, listens to events, and a foreign page in the same window is refused.

#include <gtest/gtest.h>

#include "chromium.hpp"
#include "shell/plugins.hpp"
#include "shell_harness.hpp"
#include "support/fake_http_server.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace {

TEST(BrowserEndToEnd, PageCallsThroughTheBridgeAndReceivesEvents) {
    HeadlessHarness harness;
    Chromium browser;
    browser.navigate(harness.address());
    // The first half of the expression covers the time before the page's script has set
    // window.fixture. The text is the answer to the page's greet call.
    EXPECT_EQ(browser.wait_for("window.fixture && window.fixture.answer"), "hello page");
    EXPECT_EQ(browser.evaluate("document.getElementById('answer').textContent"), "hello page");
    // Events are emitted only once the page listens; an earlier one could be missed, and the count
    // below would never reach two.
    ASSERT_EQ(browser.wait_for("window.fixture.listening"), true);

    ASSERT_TRUE(harness.app().emit("tick", R"({"n":1})"));
    ASSERT_TRUE(harness.app().emit("tock", R"({"n":0})"));  // nobody listens to it
    // emit_to names the window, emit does not. The page must get both ticks in this order and
    // nothing of tock.
    ASSERT_TRUE(harness.app().emit_to("main", "tick", R"({"n":2})"));
    // The expression is false until two events are there and then yields the list itself, so one
    // wait both polls and fetches.
    EXPECT_EQ(browser.wait_for("window.fixture.events.length === 2 && window.fixture.events"),
              nlohmann::json::parse(R"([{"n":1},{"n":2}])"));
    // Only greet reached the command sink, although the page also registered its listeners.
    EXPECT_EQ(harness.sink().names(), std::vector<std::string>{"greet"});
}

TEST(BrowserEndToEnd, TheCallRejectsWithTheTextOrWithTheCommandsOwnValue) {
    HeadlessHarness harness;
    Chromium browser;
    browser.navigate(harness.address());
    ASSERT_EQ(browser.wait_for("window.fixture && window.fixture.answer"), "hello page");
    // Both outcomes become an ordinary value, because evaluate() throws on a rejected promise. The
    // typeof tells a plain text from an object that came through whole.
    const auto rejection = [&](const std::string& command) {
        return browser.evaluate("window.__RUVO_SHELL__.invoke('" + command +
                                "').then((v) => ({answered: v}), (e) => ({type: typeof e, rejected: e}))");
    };
    EXPECT_EQ(rejection("fail"), nlohmann::json::parse(R"({"type":"string","rejected":"it failed"})"));
    EXPECT_EQ(rejection("refuse"), nlohmann::json({{"type", "object"}, {"rejected", nlohmann::json::parse(refusal_json)}}));
}

// The addresses of the services the page talks to come from the core, and the page cannot
// change them for the rest of its life.
TEST(BrowserEndToEnd, ThePageReadsTheCoresSettingsAndCannotChangeThem) {
    HeadlessHarness harness({.page_settings = {{"signaling", "ws://127.0.0.1:4999"}}});
    Chromium browser;
    browser.navigate(harness.address());
    ASSERT_EQ(browser.wait_for("window.fixture && window.fixture.answer"), "hello page");
    // In strict mode a write to a read-only property throws. The catch swallows that, so only the
    // value read back afterwards counts.
    EXPECT_EQ(browser.evaluate("(() => { 'use strict'; try { window.__RUVO_SHELL__.settings.signaling = 'wss://elsewhere.test'; } "
                               "catch (e) {} return window.__RUVO_SHELL__.settings.signaling; })()"),
              "ws://127.0.0.1:4999");
    // The page sees just the setting given to the harness and no further key.
    EXPECT_EQ(browser.evaluate("Object.keys(window.__RUVO_SHELL__.settings)"), nlohmann::json::parse(R"(["signaling"])"));
}

TEST(BrowserEndToEnd, PageEventsReachCoreListeners) {
    HeadlessHarness harness({.grants = {{"main", "plugin:event|listen"}, {"main", "plugin:event|emit"}}});
    // A promise can be fulfilled only once, so this test relies on a single from-page event.
    std::promise<std::string> heard;
    // The listener is in place before the page loads, so it cannot miss the event.
    harness.app().listen("from-page", [&](const std::string& payload) { heard.set_value(payload); });
    Chromium browser;
    browser.navigate(harness.address());
    ASSERT_EQ(browser.wait_for("window.fixture && window.fixture.answer"), "hello page");
    browser.evaluate("window.__RUVO_SHELL__.emit('from-page', {ok: true})");
    auto future = heard.get_future();
    // The wait has a limit and must succeed before get(), which would otherwise block for good if
    // the event never came.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(future.get(), R"({"ok":true})");
}

TEST(BrowserEndToEnd, ForeignPageInTheWindowIsRefusedByTheAccessCheck) {
    HeadlessHarness harness;
    FakeHttpServer foreign;
    Chromium browser;
    browser.navigate(harness.address());  // binds the tab to "main"
    ASSERT_EQ(browser.wait_for("window.fixture && window.fixture.answer"), "hello page");
    // The foreign page loads the real bridge from the harness, so invoke exists there and the
    // refusal has to come from the core. Both outcomes end in a text, so a call that was wrongly
    // answered shows up at once instead of running into the time limit.
    const auto page = "<!doctype html><script src=\"" + harness.origin() + "/__ruvo/bridge.js\"></script>" +
                      "<script>window.result = window.__RUVO_SHELL__.invoke('greet', {name: 'x'})"
                      ".then((v) => 'answered ' + v, (e) => 'refused: ' + e);</script>";
    foreign.route("GET", "/login", FakeResponse{.headers = {{"Content-Type", "text/html"}}, .body = page});
    browser.navigate(foreign.url("/login"));
    EXPECT_EQ(browser.wait_for("window.result"), "refused: Command greet not allowed by ACL");
    // The refused greet never reached the sink; it would have shown as a second entry.
    EXPECT_EQ(harness.sink().names(), std::vector<std::string>{"greet"});  // the page's own call only
}

TEST(BrowserEndToEnd, BrowserKeysAreSwallowedAndLinksGoToTheOpener) {
    // The launcher may be called from another thread, hence the lock. Both variables are declared
    // before the harness and so outlive it.
    std::mutex mutex;
    std::vector<std::string> opened;
    HarnessOptions options{.grants = {{"main", "plugin:event|listen"}, {"main", "plugin:opener|open_url"}}};
    options.customize = [](shell::AppBuilder& builder) { builder.plugin(shell::opener()).plugin(shell::prevent_default()); };
    options.url_launcher = [&](std::string_view url) {
        std::lock_guard lock(mutex);
        opened.emplace_back(url);
        return Result<void>{};
    };
    HeadlessHarness harness(options);
    Chromium browser;
    browser.navigate(harness.address());
    ASSERT_EQ(browser.wait_for("window.fixture && window.fixture.answer"), "hello page");
    // Sends a made-up keydown to the body and reports whether the page cancelled it. Without
    // cancelable, defaultPrevented would stay false whatever the handler did. The event does not
    // bubble, so only a listener on the body itself or a capturing one above it can see it.
    const auto prevented = [&](const std::string& init) {
        return browser.evaluate("(() => { const e = new KeyboardEvent('keydown', Object.assign({cancelable: true}, " + init +
                                ")); document.body.dispatchEvent(e); return e.defaultPrevented; })()");
    };
    EXPECT_EQ(prevented("{key: 'f', ctrlKey: true}"), true);
    EXPECT_EQ(prevented("{key: 'F5'}"), true);
    EXPECT_EQ(prevented("{key: 'I', ctrlKey: true, shiftKey: true}"), true);
    // Shift+Tab and a plain f must get through, or moving the focus and typing would break.
    EXPECT_EQ(prevented("{key: 'Tab', shiftKey: true}"), false);
    EXPECT_EQ(prevented("{key: 'f'}"), false);
    EXPECT_EQ(browser.evaluate("(() => { const e = new MouseEvent('contextmenu', {cancelable: true, bubbles: true});"
                               " document.body.dispatchEvent(e); return e.defaultPrevented; })()"),
              true);
    // The link asks for a new window. Its address is handed to the launcher some time after
    // click() returns, so the test polls for it.
    browser.evaluate("(() => { const a = document.createElement('a'); a.href = 'https://example.org/news'; a.target = '_blank';"
                     " a.textContent = 'news'; document.body.append(a); a.click(); })()");
    EXPECT_TRUE(wait_until([&] {
        std::lock_guard lock(mutex);
        return !opened.empty();
    }));
    std::lock_guard lock(mutex);
    // The whole list is compared, so opening the link twice would fail as well.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/news"});
}

}  // namespace
}  // namespace ruvo::test

// Windows of outside pages on the headless backend: a driver (here a plain HTTP client on
// loopback) acts as the window's web view, asks the window's own handler before each navigation
// and reports the tab's close; the window's end shows in the state it reads.

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "page_client.hpp"
#include "shell_harness.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace {

constexpr std::string_view first_page = "https://login.example/authorize?client=1";
constexpr std::string_view done_page = "https://login.example/done?code=abc";

// What the window's handlers saw, and on which thread.
struct WindowJournal {
    std::mutex mutex;
    std::vector<std::string> navigations;
    std::vector<core::WindowEventKind> events;
    std::atomic<bool> off_main_thread{false};

    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return navigations;
    }
    std::vector<core::WindowEventKind> heard() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Opens a window of outside pages that cancels the done page and lets every other one load.
std::shared_ptr<core::WindowHandle> open_watched(HeadlessHarness& harness, WindowJournal& journal,
                                                 const std::string& label = "signin") {
    auto& app = harness.app();
    auto opened = app.open_web_window(
        {.label = label,
         .url = std::string(first_page),
         .incognito = true,
         .on_navigation =
             [&journal, &app](std::string_view url) {
                 if (!app.on_main_thread()) journal.off_main_thread = true;
                 std::lock_guard lock(journal.mutex);
                 journal.navigations.emplace_back(url);
                 return !url.starts_with("https://login.example/done");
             },
         .on_event =
             [&journal](core::WindowEventKind event) {
                 std::lock_guard lock(journal.mutex);
                 journal.events.push_back(event);
             }});
    if (!opened) throw std::runtime_error(opened.error());
    return *opened;
}

// The driver's side: the handshake at the one-time address, then the protocol's requests.
struct Driver {
    core::http::HttpClient http{core::http::ClientSettings{.follow_redirects = std::nullopt}};
    std::string origin;
    std::string secret;
    std::string first;

    static Driver open(const std::string& address) {
        Driver driver;
        driver.origin = address.substr(0, address.find("/__ruvo/"));
        const auto opened = driver.http.get(address);
        if (!opened) throw std::runtime_error(opened.error());
        if (opened->status != 302) throw std::runtime_error("the window address did not open: " + std::to_string(opened->status));
        driver.secret = opened->headers.get("x-ruvo-window").value_or("");
        driver.first = opened->headers.get("location").value_or("");
        return driver;
    }

    core::http::Response send(std::string method, const std::string& path, std::string body = "",
                              core::http::Headers headers = {}) const {
        if (!secret.empty() && !headers.contains("X-Ruvo-Window")) headers.set("X-Ruvo-Window", secret);
        auto response = http.send({.method = std::move(method), .url = origin + path, .headers = headers, .body = std::move(body)});
        if (!response) throw std::runtime_error(response.error());
        return *response;
    }
    std::string navigate(std::string_view url) const { return send("POST", "/__ruvo/window/navigation", std::string(url)).body; }
    int close() const { return send("POST", "/__ruvo/window/close").status; }
    std::string state() const { return send("GET", "/__ruvo/window/state").body; }
};

TEST(HeadlessWatchedWindow, TheAddressHandsTheDriverItsSecretOnceAndSetsNoCookie) {
    WindowJournal journal;  // outlives the harness, whose shutdown still reports to it
    HeadlessHarness harness;
    const auto window = open_watched(harness, journal);
    const auto address = harness.address("signin");
    const auto driver = Driver::open(address);
    EXPECT_EQ(driver.first, first_page);
    EXPECT_EQ(driver.secret.size(), 64u);
    EXPECT_EQ(driver.state(), "open");

    core::http::HttpClient http({.follow_redirects = std::nullopt});
    const auto again = http.get(address);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 404);
    const auto fresh = http.get(harness.address("signin"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->headers.get("set-cookie"), std::nullopt);
    EXPECT_TRUE(journal.seen().empty());  // the handshake is no navigation
}

TEST(HeadlessWatchedWindow, TheWindowsOwnHandlerDecidesEachNavigationOnTheMainThread) {
    WindowJournal journal;  // outlives the harness, whose shutdown still reports to it
    HeadlessHarness harness;
    const auto window = open_watched(harness, journal);
    const auto driver = Driver::open(harness.address("signin"));
    EXPECT_EQ(driver.navigate(driver.first), "allow");
    EXPECT_EQ(driver.navigate(done_page), "cancel");
    EXPECT_EQ(driver.navigate(harness.origin() + "/index.html"), "allow");  // app addresses are asked too
    EXPECT_EQ(journal.seen(), (std::vector<std::string>{std::string(first_page), std::string(done_page),
                                                        harness.origin() + "/index.html"}));
    EXPECT_FALSE(journal.off_main_thread);
}

TEST(HeadlessWatchedWindow, OnlyTheWindowsSecretInItsHeaderIsHeard) {
    WindowJournal journal;  // outlives the harness, whose shutdown still reports to it
    HeadlessHarness harness;
    const auto window = open_watched(harness, journal);
    const auto driver = Driver::open(harness.address("signin"));
    const auto page = PageClient::open(harness);  // the app's own window, bound by its cookie

    struct Attempt {
        const char* name;
        core::http::Headers headers;
    };
    core::http::Headers none;
    none.set("X-Ruvo-Window", "");
    core::http::Headers app_cookie_secret;
    app_cookie_secret.set("X-Ruvo-Window", page.cookie.substr(page.cookie.find('=') + 1));
    core::http::Headers as_cookie;
    as_cookie.set("X-Ruvo-Window", "0");
    as_cookie.set("Cookie", page.cookie);
    for (const auto& [name, headers] : {Attempt{"no secret", none}, Attempt{"the app window's cookie secret", app_cookie_secret},
                                        Attempt{"the app window's cookie", as_cookie}}) {
        EXPECT_EQ(driver.send("POST", "/__ruvo/window/navigation", std::string(done_page), headers).status, 403) << name;
        EXPECT_EQ(driver.send("POST", "/__ruvo/window/close", "", headers).status, 403) << name;
    }
    EXPECT_TRUE(journal.seen().empty());

    // The window's secret as a cookie opens none of the app's doors.
    core::http::Headers watched_cookie;
    watched_cookie.set("Cookie", page.cookie.substr(0, page.cookie.find('=') + 1) + driver.secret);
    Driver cookie_only = driver;
    cookie_only.secret.clear();
    EXPECT_EQ(cookie_only.send("GET", "/__ruvo/bridge.js", "", watched_cookie).status, 403);
    EXPECT_EQ(cookie_only.send("GET", "/index.html", "", watched_cookie).status, 403);

    // No preflight: a page elsewhere cannot send the header; and the host must be exact.
    core::http::Headers preflight;
    preflight.set("Origin", "https://login.example");
    preflight.set("Access-Control-Request-Method", "POST");
    preflight.set("Access-Control-Request-Headers", "x-ruvo-window");
    const auto answered = cookie_only.send("OPTIONS", "/__ruvo/window/navigation", "", preflight);
    EXPECT_EQ(answered.status, 403);
    EXPECT_EQ(answered.headers.get("access-control-allow-origin"), std::nullopt);
    core::http::Headers rebound;
    rebound.set("Host", "attacker.example:" + driver.origin.substr(driver.origin.rfind(':') + 1));
    EXPECT_EQ(driver.send("POST", "/__ruvo/window/navigation", std::string(done_page), rebound).status, 421);
    EXPECT_EQ(window->label(), "signin");
}

TEST(HeadlessWatchedWindow, TheTabsCloseIsTheWindowsCloseRequestAndItsEndShowsInTheState) {
    WindowJournal journal;  // outlives the harness, whose shutdown still reports to it
    HeadlessHarness harness;
    const auto window = open_watched(harness, journal);
    const auto driver = Driver::open(harness.address("signin"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(driver.close(), 204);
    EXPECT_EQ(driver.state(), "closed");
    const auto printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("RUVO_SHELL closed signin\n"), std::string::npos) << printed;
    EXPECT_EQ(journal.heard(), (std::vector{core::WindowEventKind::close_requested, core::WindowEventKind::destroyed}));
    EXPECT_EQ(harness.app().find_window("signin"), nullptr);
    // Gone: nothing more loads, the handler is not asked, a second close changes nothing.
    EXPECT_EQ(driver.navigate(done_page), "cancel");
    EXPECT_TRUE(journal.seen().empty());
    EXPECT_EQ(driver.close(), 204);
    EXPECT_EQ(journal.heard().size(), 2u);
    EXPECT_NE(harness.app().find_window("main"), nullptr);
}

TEST(HeadlessWatchedWindow, ADestroyedWindowsDriverSeesItClosedAndCannotReachItsSuccessor) {
    // The journals outlive the harness, whose shutdown still reports to them.
    WindowJournal first_journal;
    WindowJournal second_journal;
    HeadlessHarness harness;
    const auto first = open_watched(harness, first_journal);
    const auto old_driver = Driver::open(harness.address("signin"));
    ASSERT_TRUE(first->destroy());
    ASSERT_TRUE(wait_until([&] { return old_driver.state() == "closed"; }));
    EXPECT_EQ(first_journal.heard(), std::vector{core::WindowEventKind::destroyed});

    // A new window under the same label is not the old driver's.
    const auto second = open_watched(harness, second_journal);
    EXPECT_EQ(old_driver.navigate(first_page), "cancel");
    EXPECT_EQ(old_driver.close(), 204);
    EXPECT_NE(harness.app().find_window("signin"), nullptr);
    EXPECT_TRUE(second_journal.seen().empty());
    EXPECT_TRUE(second_journal.heard().empty());
    const auto new_driver = Driver::open(harness.address("signin"));
    EXPECT_EQ(new_driver.state(), "open");
    EXPECT_EQ(new_driver.navigate(first_page), "allow");
}

}  // namespace
}  // namespace ruvo::test

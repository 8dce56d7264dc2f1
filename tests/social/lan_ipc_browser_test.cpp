// A web page of another origin in real headless Chromium aims at the receiver: its image of
// /notifications and its posts are refused, so the mod's queue stays whole.

#include <atomic>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "social/lan_ipc_fixture.hpp"
#include "social/lan_ipc_layers.hpp"
#include "social/mod_notifications.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::social {
namespace {

namespace http_server = core::http_server;

// Serves this page from a second local server, opens it in Chromium and then checks that the
// receiver's queue and events are untouched. A different port makes a different origin. The
// text/plain post is sent without asking first, while the JSON one makes the browser send a
// preflight request. allSettled waits for both posts and the image whether they succeed or fail,
// then sets data-done, which the test looks for in the dumped DOM.
constexpr std::string_view hostile_page = R"(<!doctype html>
<html><body>
<img id="poll" src="http://127.0.0.1:{P}/notifications">
<script>
const base = "http://127.0.0.1:{P}";
Promise.allSettled([
  fetch(base + "/send-request", {method: "POST", mode: "no-cors", headers: {"Content-Type": "text/plain"},
                                 body: '{"username":"victim"}'}),
  fetch(base + "/lan", {method: "POST", headers: {"Content-Type": "application/json"},
                        body: '{"port":25565,"world_name":"w"}'}),
  new Promise(done => { const img = document.getElementById("poll"); img.onload = img.onerror = done; }),
]).then(() => { document.body.setAttribute("data-done", "yes"); });
</script>
</body></html>)";

TEST_F(LanIpcTest, APageOfAnotherOriginGetsNothingAndTakesNothing) {
    if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium";
    // The fixture's start() is not used, because the router needs a counting layer before it is
    // served; TearDown therefore has no announcement to wait for.
    port = free_loopback_port();
    const std::string p = std::to_string(port);
    test::ScopedEnvSet variables{{"RUVO_IPC_PORT", p.c_str()}, {"VOSMAREL_IPC_PORT", nullptr}};
    // The receiver's own router, with a count of every request that reached it at all.
    std::atomic<int> arrived{0};
    auto router = lan_ipc_router(app, {});
    // Captures the counter by reference; `receiver` is declared after it and so is destroyed
    // first.
    router.layer([&](http_server::Request& request, const http_server::Handler& next) {
        ++arrived;
        return next(request);
    });
    auto receiver = http_server::Server::bind("127.0.0.1", port);
    ASSERT_TRUE(receiver);
    (*receiver)->serve(std::move(router), lan_ipc_peer_admission());

    std::string page(hostile_page);
    // Each pass swaps one three-character {P} for digits, so the loop ends when none is left.
    for (std::size_t at; (at = page.find("{P}")) != std::string::npos;) page.replace(at, 3, p);
    auto site = http_server::Server::bind("127.0.0.1", 0);
    ASSERT_TRUE(site);
    (*site)->serve(http_server::Router().get("/page", [&](http_server::Request&) {
        auto answer = http_server::text_response(200, page);
        // Without the HTML type the browser would show the page as text and run no script.
        answer.headers.set("Content-Type", "text/html; charset=utf-8");
        return answer;
    }));

    // Queued before the browser starts, so there is something for the image request to take.
    ASSERT_TRUE(push_mod_notification("invite", "for the mod", {}, {}, {}, {}, {}, {}, {}, {}));
    const test::TempDir profile;
    const auto run = test::run_tool({"/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                                     "--no-first-run", "--user-data-dir=" + profile.path().string(),
                                     "--virtual-time-budget=20000", "--dump-dom",
                                     "http://127.0.0.1:" + std::to_string((*site)->local_port()) + "/page"});
    // Shows that the script ran to its end; otherwise the empty results below would also hold for
    // a page that never loaded.
    ASSERT_THAT(run.output, ::testing::HasSubstr("data-done=\"yes\"")) << run.output;
    EXPECT_GE(arrived.load(), 2);  // the image and at least one post were sent
    EXPECT_EQ(take_mod_notifications().size(), 1u);
    EXPECT_TRUE(payloads("mod-friend-action").empty());
    EXPECT_TRUE(payloads("minecraft-lan-opened").empty());
}

}  // namespace
}  // namespace ruvo::social

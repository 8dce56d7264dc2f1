// The blacklist fetch against a loopback backend: the exact log lines of each outcome on
// standard output and as events, and null for every failure.

#include "mods/mod_blacklist_fetch.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/http/clients.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::mods {
namespace {

// Written as UTF-8 bytes, so the expected text does not depend on the encoding of the source file.
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// Points the maker backend at a loopback HTTPS server and records the events the fetch emits. The
// tests set a route, call fetch() and compare both outputs line by line.
class BlacklistFetch : public ::testing::Test {
protected:
    // Must stay above endpoints: members are built in declaration order, and the endpoints
    // callback already uses the server.
    test::FakeHttpServer backend{{.https = true, .hosts = {"api.ruvo.test"}}};
    // maker_backend is set after apply_to, so this value stands whatever apply_to has filled in.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        backend.apply_to(e);
        e.maker_backend = backend.origin();
    }};
    test::RecordingAppHandle app;

    // The same log lines as seen on the two channels, kept apart so that a line missing from one
    // of them shows up.
    struct Outcome {
        std::optional<ModBlacklist> list;
        std::vector<std::string> stdout_lines;
        std::vector<std::string> event_lines;
    };
    // Runs one fetch with standard output captured, then splits the text into lines. The events
    // come from app, which keeps them across calls, so a test that fetches more than once has to
    // call clear_events() in between.
    Outcome fetch() {
        testing::internal::CaptureStdout();
        Outcome outcome;
        outcome.list = fetch_mod_blacklist_blocking(app, core::http::shared_http_client());
        std::string out = testing::internal::GetCapturedStdout();
        // Only text ended by a newline becomes a line: "a\nb\n" gives "a" and "b", while an
        // unfinished last piece would be dropped and fail the comparison.
        for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            outcome.stdout_lines.push_back(out.substr(start, end - start));
        }
        for (const auto& event : app.events()) {
            EXPECT_EQ(event.name, "blacklist:log");
            // The payload is a JSON string literal; parsing it removes quotes and escapes, so it
            // can be compared with the plain stdout line.
            outcome.event_lines.push_back(nlohmann::json::parse(event.payload_json).get<std::string>());
        }
        return outcome;
    }
    // Built from the server's actual origin, so the expectation follows whatever address it
    // listens on.
    std::string fetching_line() const {
        return fmt::format("[Blacklist] Fetching {}/backend/blacklist.json {}", backend.origin(), ellipsis);
    }
};

TEST_F(BlacklistFetch, FailedStatusesAreLoggedWithTheirPhraseAndAnswerNull) {
    // 404 has a standard phrase; 599 has none, which brings out the placeholder text. The body
    // "{}" appears in no line, as a failed status ends the fetch after two lines.
    const std::pair<int, std::string> cases[] = {{404, "[Blacklist] HTTP 404 Not Found. Ignored"},
                                                 {599, "[Blacklist] HTTP 599 <unknown status code>. Ignored"}};
    for (const auto& [status, line] : cases) {
        backend.route("GET", "/backend/blacklist.json", test::FakeResponse{.status = status, .body = "{}"});
        // Without this the second round would also see the two events of the first.
        app.clear_events();
        const auto outcome = fetch();
        EXPECT_FALSE(outcome.list);
        const std::vector<std::string> expected{fetching_line(), line};
        EXPECT_EQ(outcome.stdout_lines, expected);
        EXPECT_EQ(outcome.event_lines, expected);
    }
    for (const auto& request : backend.requests()) {
        EXPECT_FALSE(request.headers.get("accept")) << "the request carries no header of its own";
    }
}

TEST_F(BlacklistFetch, AGoodListIsAnsweredAfterThreeLines) {
    // Holds an unknown key and leaves out target_version, so the log and the answer must differ:
    // the payload line repeats the body as received, while the serialized list drops "extra" and
    // adds a null target_version.
    const std::string body =
        R"({"minecraft_version":"1.21","extra":1,"incompatible_pairs":[{"mod_a":"a","version_a":"1","mod_b":"b","version_b":"2","action":"warn"}]})";
    backend.route("GET", "/backend/blacklist.json", test::FakeResponse{.body = body});
    const auto outcome = fetch();
    ASSERT_TRUE(outcome.list);
    EXPECT_EQ(serialize_mod_blacklist_result(outcome.list),
              R"({"minecraft_version":"1.21","incompatible_pairs":[{"mod_a":"a","version_a":"1","mod_b":"b","version_b":"2","action":"warn","target_version":null}]})");
    const std::vector<std::string> expected{fetching_line(),
                                            "[Blacklist] Received OK. Minecraft_version=1.21, incompatible_pairs=1",
                                            "[Blacklist] Payload: " + body};
    EXPECT_EQ(outcome.stdout_lines, expected);
    EXPECT_EQ(outcome.event_lines, expected);
}

TEST_F(BlacklistFetch, UnreadableAnswersAreNamedByWhatFailed) {
    // A null list is an error, although leaving the key out is accepted.
    backend.route("GET", "/backend/blacklist.json", test::FakeResponse{.body = R"({"incompatible_pairs":null})"});
    auto parse = fetch();
    EXPECT_FALSE(parse.list);
    ASSERT_EQ(parse.stdout_lines.size(), 2U);
    // Only the two ends of the line are checked; the parser's own reason in between is left open.
    // The raw body closes the line.
    EXPECT_TRUE(parse.stdout_lines[1].starts_with("[Blacklist] JSON parse error: ")) << parse.stdout_lines[1];
    EXPECT_TRUE(parse.stdout_lines[1].ends_with(R"(. Raw: {"incompatible_pairs":null})")) << parse.stdout_lines[1];

    // The head arrived, the body broke off: a read failure, not a network one.
    backend.route("GET", "/backend/blacklist.json",
                  test::FakeResponse{.body = std::string(4096, ' '), .break_after = 100});
    app.clear_events();
    auto broken = fetch();
    EXPECT_FALSE(broken.list);
    ASSERT_EQ(broken.stdout_lines.size(), 2U);
    // The reply had a good status, but its 4096-byte body was cut short, so the failure is
    // reported at the reading step and no JSON parse is attempted.
    EXPECT_TRUE(broken.stdout_lines[1].starts_with("[Blacklist] Failed to read body: ")) << broken.stdout_lines[1];

    // Overrides the fixture's endpoint for the rest of the test. Nothing is expected to listen on
    // port 1 of the loopback address, so the connection itself fails and no status is ever
    // received.
    test::ScopedEndpoints unreachable{[](core::http::Endpoints& e) { e.maker_backend = "https://127.0.0.1:1"; }};
    app.clear_events();
    auto offline = fetch();
    EXPECT_FALSE(offline.list);
    ASSERT_EQ(offline.stdout_lines.size(), 2U);
    EXPECT_TRUE(offline.stdout_lines[1].starts_with("[Blacklist] Network error: ")) << offline.stdout_lines[1];
}

}  // namespace
}  // namespace ruvo::mods

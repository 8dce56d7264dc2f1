/*
 * Runs the full and the quick crash analysis against a fake HTTPS server and checks what is sent,
 * how each answer becomes a result or an error text, and how the quick analysis runs out of time.
 * A test builds a Backend first, which points the shared endpoints record at the server, then
 * registers its routes, then makes the call. Calls mostly go through full_outcome and
 * quick_outcome, which turn success and failure alike into one string to compare.
 */
#include "crash/remote_analysis.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash/proposed_fix_commands.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::crash {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;
using test::ScopedEndpoints;

// 64 lower-case letters are accepted as a key; NoUsableKeySendsNothing shows that upper case or
// one letter less is not.
const std::string dummy_key(64, 'a');
constexpr std::string_view full_path = "/crashanalysisApi/index.php";
constexpr std::string_view quick_path = "/crashanalysisApi/qiv.php";

// A backend fake reached through the endpoints record, with the dummy key set beside it.
struct Backend {
    // Has to stay ahead of endpoints: members are built in this order, and the function given to
    // endpoints uses the server.
    FakeHttpServer server{{.https = true, .hosts = {"backend.ruvo.test"}}};
    ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        // Comes first, so that only what the next lines set is open again.
        test::close_every_endpoint(e);
        server.apply_to(e);
        e.maker_backend = server.origin();
        e.crash_analysis_api_key = dummy_key;
    }};
};

// Success gives compact JSON, which starts with a brace, and failure gives text behind "error: ",
// so the two cannot be mixed up in a comparison.
std::string full_outcome(const std::vector<std::string>& logs = {}) {
    auto result = analyze_crash_logs_with("boom", logs, nlohmann::json::object(), op_tagged_command_codec());
    return result ? json::write_record_compact(*result) : "error: " + result.error();
}

std::string quick_outcome() {
    auto result = analyze_crash_logs_qiv_with("boom", {}, nlohmann::json::object(), op_tagged_command_codec());
    return result ? json::write_record_compact(*result) : "error: " + result.error();
}

TEST(CrashAnalysisRequest, BytesAreSortedScrubbedCutAndCarryTheKeyButNoUserAgent) {
    Backend backend;
    backend.server.route("POST", std::string(full_path), FakeResponse{.body = "{}"});
    // The two logs are 6001 and 6000 bytes long and are joined by a newline, 12002 in all. Keeping
    // the last 12000 drops the x and one y, which leaves 5999 y, the newline and 6000 y behind the
    // truncation mark.
    const std::string tail(12000, 'y');
    const auto context = nlohmann::json::parse(R"({"zeta": {"b": 1, "a": "C:\\Users\\bob\\x"}, "alpha": [null]})");
    auto result = analyze_crash_logs_with("E at /home/bob/.m", {"x" + tail.substr(0, 6000), tail.substr(6000)}, context,
                                          op_tagged_command_codec());
    ASSERT_TRUE(result) << result.error();
    const auto requests = backend.server.requests();
    ASSERT_EQ(requests.size(), 1U);
    const auto& sent = requests[0];
    // Members are sorted at every level, whatever order the context came in. User names are
    // replaced in the context and in the error text alike, for Windows and for Unix paths.
    EXPECT_EQ(sent.body, R"({"context":{"alpha":[null],"zeta":{"a":"C:\\Users\\<user>\\x","b":1}},)"
                         R"("error":"E at /home/<user>/.m","logs":"...(truncated)...\n)" +
                             tail.substr(0, 5999) + "\\n" + tail.substr(6000) + R"("})");
    EXPECT_EQ(sent.headers.get("x-api-key").value_or(""), dummy_key);
    EXPECT_EQ(sent.headers.get("content-type").value_or(""), "application/json");
    EXPECT_FALSE(sent.headers.get("user-agent").has_value());
}

// The limit counts bytes and does not include the mark: exactly 12000 bytes pass unchanged, and
// 12001 are cut. A cut inside a character drops the rest of that character, so the kept part can
// be shorter than the limit.
TEST(CrashAnalysisRequest, LogTailKeepsWholeCharacters) {
    EXPECT_EQ(analysis_log_tail(std::string(12000, 'a'), 12000), std::string(12000, 'a'));
    EXPECT_EQ(analysis_log_tail("a" + std::string(12000, 'b'), 12000), "...(truncated)...\n" + std::string(12000, 'b'));
    // The cut falls on the second byte of "é": the kept part starts after it.
    EXPECT_EQ(analysis_log_tail("\xC3\xA9" + std::string(11999, 'c'), 12000),
              "...(truncated)...\n" + std::string(11999, 'c'));
    EXPECT_EQ(analysis_log_tail("", 12000), "");
}

TEST(CrashAnalysisRequest, NoUsableKeySendsNothing) {
    for (const std::string& key : {std::string(), std::string(64, 'A'), std::string(63, 'a')}) {
        Backend backend;
        // Copied after the Backend has set its own values, so that just the key differs. The
        // server stays reachable, and a request sent by mistake would show up in its list.
        core::http::Endpoints changed = core::http::endpoints();
        changed.crash_analysis_api_key = key;
        ScopedEndpoints bad_key([&](core::http::Endpoints& e) { e = changed; });
        backend.server.route("POST", std::string(full_path), FakeResponse{.body = "{}"});
        const auto outcome = full_outcome();
        EXPECT_TRUE(outcome.starts_with("error: Could not reach the analysis service: ")) << outcome;
        // An empty string is found at the start of any text, so the search for a leaked key means
        // something only for the other keys.
        if (!key.empty()) {
            EXPECT_EQ(outcome.find(key), std::string::npos);
        }
        EXPECT_TRUE(backend.server.requests().empty());
    }
}

// A 307 redirect repeats the POST at the new place, so the body may follow to the other origin,
// but the key must not.
TEST(CrashAnalysisRequest, KeyIsDroppedOnARedirectToAnotherOrigin) {
    Backend backend;
    FakeHttpServer elsewhere({.https = true, .hosts = {"elsewhere.ruvo.test"}});
    ScopedEndpoints both([&](core::http::Endpoints& e) {
        // The backend's host entries are saved before apply_to works on the record and are added
        // again after it, so both host names can be resolved during the redirect.
        auto own = e.host_map;
        elsewhere.apply_to(e);
        e.host_map.insert(e.host_map.end(), own.begin(), own.end());
    });
    elsewhere.route("POST", std::string(full_path), FakeResponse{.body = "{}"});
    backend.server.route("POST", std::string(full_path), FakeResponse::redirect(elsewhere.url(full_path), 307));
    // The default result shows that the redirect was followed and the answer of the second server
    // was read.
    EXPECT_EQ(full_outcome(), R"({"cause":"No cause could be determined.","fix":"No fix suggestion available.",)"
                              R"("direct_fix":false,"commands":[]})");
    const auto reached = elsewhere.requests();
    ASSERT_EQ(reached.size(), 1U);
    EXPECT_FALSE(reached[0].headers.get("x-api-key").has_value());
}

struct AnswerCase {
    // Becomes part of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    std::string name;
    int status;
    std::string body;
    std::string full;   // the result's JSON, or "error: " and the start of the text
    std::string quick;
};

class AnalysisAnswers : public ::testing::TestWithParam<AnswerCase> {};

// An expected error is compared as a prefix, which leaves the parser's own detail open. A result
// has to match to the last byte.
void expect_outcome(const std::string& outcome, const std::string& expected) {
    if (expected.starts_with("error: ")) {
        EXPECT_TRUE(outcome.starts_with(expected)) << outcome;
    } else {
        EXPECT_EQ(outcome, expected);
    }
}

TEST_P(AnalysisAnswers, GiveTheirResultOrText) {
    const auto& c = GetParam();
    Backend backend;
    backend.server.route("POST", std::string(full_path), FakeResponse{.status = c.status, .body = c.body});
    backend.server.route("POST", std::string(quick_path), FakeResponse{.status = c.status, .body = c.body});
    expect_outcome(full_outcome(), c.full);
    // Both calls get the same answer but judge it in a different order. The full analysis looks at
    // the status first, so a 503 with a refusal reports the status. The quick one reads the body
    // first: the same 503 is reported as declined, and a 500 with the body "oops" as an unexpected
    // response.
    expect_outcome(quick_outcome(), c.quick);
}

// What an empty object turns into: each missing member takes its default.
const std::string full_empty = R"({"cause":"No cause could be determined.","fix":"No fix suggestion available.",)"
                               R"("direct_fix":false,"commands":[]})";
// The quick analysis leaves a missing fix empty and asks for more detail unless the answer says
// otherwise.
const std::string quick_empty = R"({"cause":"No clear cause found yet.","fix":"","direct_fix":false,"commands":[],)"
                                R"("confidence":0.0,"needs_detail":true,"findings":[],"took_ms":0})";

// A null cause counts as missing and gets the default text, while an empty one is kept; a null
// flag is refused. direct_fix holds only together with at least one command. Records may also come
// as arrays, with missing trailing fields defaulted. White space after the JSON is accepted, other
// text is not. A bad confidence fails only the quick analysis, since the full one ignores that
// member. A blank refusal reason is replaced by the standard text.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisAnswers,
    ::testing::Values(
        AnswerCase{"Empty", 200, "{}", full_empty, quick_empty},
        AnswerCase{"NullCauseIsAbsentEmptyCauseStays", 200, R"({"cause":null,"fix":""})",
                   R"({"cause":"No cause could be determined.","fix":"","direct_fix":false,"commands":[]})",
                   R"({"cause":"No clear cause found yet.","fix":"","direct_fix":false,"commands":[],)"
                   R"("confidence":0.0,"needs_detail":true,"findings":[],"took_ms":0})"},
        AnswerCase{"DirectFixWithoutCommands", 200, R"({"direct_fix":true,"commands":[]})", full_empty, quick_empty},
        AnswerCase{"DirectFixWithCommand", 201,
                   R"({"cause":"c","direct_fix":true,"commands":[{"slug":"x","op":"remove_mod"}],"needs_detail":false,)"
                   R"("confidence":1,"findings":[{"id":"a","probability":0.25},["b","B"]],"took_ms":7})",
                   R"({"cause":"c","fix":"No fix suggestion available.","direct_fix":true,)"
                   R"("commands":[{"op":"remove_mod","slug":"x"}]})",
                   R"({"cause":"c","fix":"","direct_fix":true,"commands":[{"op":"remove_mod","slug":"x"}],)"
                   R"("confidence":1.0,"needs_detail":false,"findings":[{"id":"a","label":"","probability":0.25},)"
                   R"({"id":"b","label":"B","probability":0.0}],"took_ms":7})"},
        AnswerCase{"ArrayForm", 200, R"(["c", "f"])",
                   R"({"cause":"c","fix":"f","direct_fix":false,"commands":[]})",
                   R"({"cause":"c","fix":"f","direct_fix":false,"commands":[],"confidence":0.0,"needs_detail":true,)"
                   R"("findings":[],"took_ms":0})"},
        AnswerCase{"RefusedWithoutReason", 200, R"({"refused":true})", "error: The analysis was declined.",
                   "error: The quick analysis was declined."},
        AnswerCase{"RefusedWithReason", 200, R"({"refused":true,"reason":"Too old."})", "error: Too old.",
                   "error: Too old."},
        AnswerCase{"RefusedWithBlankReason", 200, R"({"refused":true,"reason":" "})",
                   "error: The analysis was declined.", "error: The quick analysis was declined."},
        AnswerCase{"ServerErrorReadable", 500, "{}", "error: Analysis service returned HTTP 500 Internal Server Error",
                   "error: Quick analysis returned HTTP 500 Internal Server Error"},
        AnswerCase{"ServerErrorUnreadable", 500, "oops", "error: Analysis service returned HTTP 500 Internal Server Error",
                   "error: Quick analysis returned an unexpected response: "},
        AnswerCase{"ServerErrorRefused", 503, R"({"refused":true})",
                   "error: Analysis service returned HTTP 503 Service Unavailable",
                   "error: The quick analysis was declined."},
        AnswerCase{"UnknownStatus", 599, "{}", "error: Analysis service returned HTTP 599 <unknown status code>",
                   "error: Quick analysis returned HTTP 599 <unknown status code>"},
        AnswerCase{"EmptyBody", 200, "", "error: Analysis service returned an unexpected response: ",
                   "error: Quick analysis returned an unexpected response: "},
        AnswerCase{"DuplicateMember", 200, R"({"cause":"a","cause":"b"})",
                   "error: Analysis service returned an unexpected response: duplicate field `cause`",
                   "error: Quick analysis returned an unexpected response: duplicate field `cause`"},
        AnswerCase{"NullFlag", 200, R"({"direct_fix":null})", "error: Analysis service returned an unexpected response: ",
                   "error: Quick analysis returned an unexpected response: "},
        AnswerCase{"TrailingText", 200, "{} x", "error: Analysis service returned an unexpected response: ",
                   "error: Quick analysis returned an unexpected response: "},
        AnswerCase{"TrailingWhiteSpace", 200, "{} \r\n\t", full_empty, quick_empty},
        AnswerCase{"CommandWithoutOp", 200, R"({"commands":[{"slug":"x"}]})",
                   "error: Analysis service returned an unexpected response: ",
                   "error: Quick analysis returned an unexpected response: "},
        AnswerCase{"ExtraMembersIgnoredByFull", 200, R"({"confidence":"high","x":[1]})", full_empty,
                   "error: Quick analysis returned an unexpected response: "},
        AnswerCase{"InvalidUtf8BecomesReplacement", 200, "{\"cause\":\"a\xFF\"}",
                   "{\"cause\":\"a\xEF\xBF\xBD\",\"fix\":\"No fix suggestion available.\",\"direct_fix\":false,\"commands\":[]}",
                   "{\"cause\":\"a\xEF\xBF\xBD\",\"fix\":\"\",\"direct_fix\":false,\"commands\":[],\"confidence\":0.0,"
                   "\"needs_detail\":true,\"findings\":[],\"took_ms\":0}"},
        AnswerCase{"NotAnObject", 200, "5", "error: Analysis service returned an unexpected response: ",
                   "error: Quick analysis returned an unexpected response: "}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(CrashAnalysisAnswers, UnreadableRecordIsNamed) {
    Backend backend;
    backend.server.route("POST", std::string(full_path), FakeResponse{.body = "5"});
    backend.server.route("POST", std::string(quick_path), FakeResponse{.body = R"({"findings":[5]})"});
    // The error names the record that failed to parse, which for a bad finding is the inner type
    // and not the response around it.
    EXPECT_NE(full_outcome().find("struct CrashAnalysisResponse"), std::string::npos) << full_outcome();
    EXPECT_NE(quick_outcome().find("struct QivFinding"), std::string::npos) << quick_outcome();
}

// Each of these waits for the quick analysis' 12 s limit to run out.
TEST(QuickAnalysisLimit, LateHeadCannotBeReached) {
    Backend backend;
    // The delay is one second over the limit, so not even the head arrives in time and the error
    // speaks of reaching, not reading.
    backend.server.route("POST", std::string(quick_path),
                         FakeResponse{.body = "{}", .delay = std::chrono::milliseconds(13000)});
    const auto outcome = quick_outcome();
    EXPECT_TRUE(outcome.starts_with("error: Could not reach the quick analysis: ")) << outcome;
}

TEST(QuickAnalysisLimit, TrickledBodyCannotBeRead) {
    Backend backend;
    // 142 bytes at one every 100 ms take 14.2 s. The head arrives at once and no single wait is
    // long, so this fails only if the limit covers the whole exchange. The body would be valid
    // JSON when complete, so time is the sole cause.
    backend.server.route("POST", std::string(quick_path),
                         FakeResponse{.body = "{" + std::string(140, ' ') + "}",
                                      .trickle = test::Trickle{1, std::chrono::milliseconds(100)}});
    const auto outcome = quick_outcome();
    EXPECT_TRUE(outcome.starts_with("error: Could not read the quick analysis response: ")) << outcome;
}

}  // namespace
}  // namespace ruvo::crash

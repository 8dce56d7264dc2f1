// What callers add to one download: a temporary file of their choosing, a time limit of the
// request alone, a look at the response before its body, a check of the body before it takes
// the target's place, and the wording of a failed status with its address.

#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "core/http/status.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::core::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using test::FakeHttpServer;

// Checks the hooks and limits a caller can attach to a download, with a fresh temporary folder and
// fake server for each fixture test. The order they rely on is this: the response headers arrive,
// the body goes into a temporary file, the caller's check runs, and only then does the file take
// the target's name. The tests therefore look at the folder as well as the result, since a refused
// or timed-out download must leave no temporary file there.
class HttpDownloadHooks : public test::TempDirTest {
protected:
    FakeHttpServer server;
    HttpClient client{shared_client_settings()};
};

TEST_F(HttpDownloadHooks, WritesThroughTheChosenTemporaryFileAndEmptiesALeftoverOne) {
    server.route("GET", "/f", {.body = "fresh"});
    // The leftover is longer than the new body on purpose. If the file were opened without
    // emptying it, the old tail would follow the 5 bytes of "fresh".
    temp.write("f.part-1-0", "a much longer leftover of an earlier run");
    std::string seen_in_temporary;
    auto result = client.download({.url = server.url("/f")},
                                  {.target = temp / "f.bin",
                                   .temporary = temp / "f.part-1-0",
                                   .verify = [&](const DownloadResult&) -> Result<void> {
                                       // Reading the file by its path from inside the check proves
                                       // that the whole body can already be read there, so a
                                       // caller may inspect the file itself and not just the
                                       // reported size.
                                       seen_in_temporary = test::TempDir::read(temp / "f.part-1-0");
                                       return {};
                                   }});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(seen_in_temporary, "fresh");
    EXPECT_EQ(test::TempDir::read(temp / "f.bin"), "fresh");
    // The temporary name is gone after success, leaving the target as the only entry.
    EXPECT_THAT(test::names_in(temp.path()), ::testing::ElementsAre("f.bin"));
}

TEST_F(HttpDownloadHooks, ARefusalOfTheCheckKeepsTheTargetAndRemovesTheTemporaryFile) {
    server.route("GET", "/f", {.body = "new bytes"});
    temp.write("f.bin", "old");
    std::optional<std::string> announced_length;
    auto result = client.download({.url = server.url("/f")},
                                  {.target = temp / "f.bin",
                                   .digest_algorithm = "sha1",
                                   .temporary = temp / "f.part-1-1",
                                   .on_response = [&](const Response& r) { announced_length = r.headers.get("content-length"); },
                                   .verify = [](const DownloadResult& r) -> Result<void> {
                                       EXPECT_EQ(r.size, 9U);
                                       // The check's own words become the error of the download,
                                       // with nothing added around them.
                                       return fail("not the file we wanted");
                                   }});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "not the file we wanted");
    EXPECT_EQ(announced_length, "9");
    EXPECT_EQ(test::TempDir::read(temp / "f.bin"), "old");
    EXPECT_THAT(test::names_in(temp.path()), ::testing::ElementsAre("f.bin"));
}

TEST_F(HttpDownloadHooks, TheResponseHookHearsOnlyOfBodiesMeantForTheFile) {
    server.route("GET", "/gone", {.status = 404, .body = "no"});
    int heard = 0;
    auto result = client.download({.url = server.url("/gone")},
                                  {.target = temp / "f.bin", .on_response = [&](const Response&) { ++heard; }});
    // A 404 still counts as a completed exchange, so the result holds a value and callers must
    // look at the status before they expect a file.
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->response.status, 404);
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(std::filesystem::exists(temp / "f.bin"));
}

TEST_F(HttpDownloadHooks, ARequestsOwnTimeLimitEndsASlowAnswer) {
    // At one byte per 100 ms the 64 bytes need over six seconds. Data keeps arriving, so what ends
    // the request is the limit on its total time, not a limit on silence.
    server.route("GET", "/slow", {.body = std::string(64, 'x'), .trickle = test::Trickle{.bytes = 1, .every = 100ms}});
    auto sent = client.send({.url = server.url("/slow")}, {.time_limit = 300ms});
    ASSERT_FALSE(sent);
    EXPECT_THAT(sent.error(), HasSubstr("took longer than 0.3 s"));

    auto downloaded = client.download({.url = server.url("/slow")}, {.target = temp / "s.bin", .time_limit = 300ms});
    ASSERT_FALSE(downloaded);
    EXPECT_THAT(downloaded.error(), HasSubstr("took longer than 0.3 s"));
    // Some bytes may have been written by the time the limit strikes, so the temporary file must
    // be removed on this path too.
    EXPECT_TRUE(test::names_in(temp.path()).empty());
}

TEST_F(HttpDownloadHooks, TheClientsOverallLimitHoldsWhenTheRequestsOwnIsLonger) {
    auto settings = shared_client_settings();
    settings.overall_timeout = 300ms;
    const HttpClient limited(settings);
    server.route("GET", "/slow", {.body = std::string(64, 'x'), .trickle = test::Trickle{.bytes = 1, .every = 100ms}});
    // The shorter of the two limits wins: 300 ms from the client against 600 s from the request. A
    // request can tighten the client's limit but not loosen it.
    auto sent = limited.send({.url = server.url("/slow")}, {.time_limit = 600s});
    ASSERT_FALSE(sent);
    EXPECT_THAT(sent.error(), HasSubstr("took longer than 0.3 s"));
}

TEST(HttpStatusForUrl, NamesTheStandardPhraseOrSaysItHasNone) {
    EXPECT_EQ(status_for_url_text(404, "https://x.test/a.jar"), "HTTP 404 Not Found for https://x.test/a.jar");
    EXPECT_EQ(status_for_url_text(503, "u"), "HTTP 503 Service Unavailable for u");
    // Even a code without a standard phrase keeps the address in the message, with a marker in
    // place of the phrase.
    EXPECT_EQ(status_for_url_text(599, "u"), "HTTP 599 <unknown status code> for u");
}

}  // namespace
}  // namespace ruvo::core::http

// Streaming downloads to files: digest while streaming, size cap, progress, cancellation, and
// that a failed download leaves the target as it was and no partial file behind.

#include <cctype>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "support/fake_http_server.hpp"
#include "support/gone_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::core::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using test::FakeHttpServer;
using test::FakeResponse;
using test::Trickle;

// Verifies that a download replaces its target only after complete success, and that otherwise the
// folder looks as it did before. The fixture places an earlier file in a temporary folder, and
// most failure tests aim at that very file, then call one shared check of the folder's names and
// the file's content. Failures are provoked at different stages: before connecting, during the
// body, and after it when the digest is compared. The listing helper returns names in whatever
// order the file system gives, so a test expecting several names must compare them without order.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

class HttpDownload : public test::TempDirTest {
protected:
    // Seeds the earlier file before each test, so that overwriting, truncating or deleting it can
    // be noticed.
    HttpDownload() { temp.write("old.bin", "previous content"); }

    // After a failed download only the earlier file remains, unchanged.
    void expect_untouched() {
        // An exact listing also catches a leftover temporary file under any name, which a check of
        // the target alone would miss.
        EXPECT_THAT(names_in(temp.path()), ::testing::ElementsAre("old.bin"));
        EXPECT_EQ(test::TempDir::read(temp / "old.bin"), "previous content");
    }

    // 300,003 bytes in all. The different ending makes a body with a lost or misplaced tail
    // compare unequal to the original.
    const std::string body = std::string(300'000, 'd').append("end");
    FakeHttpServer server;
    // Declared after the server, so it is destroyed first, while the server it talked to still
    // exists.
    HttpClient client = download_http_client().value();
};

TEST_F(HttpDownload, StreamsTheBodyIntoTheTargetWithItsDigest) {
    // Both ways of framing a body are tried, since only the one with a Content-Length tells the
    // client the total in advance.
    for (bool chunked : {false, true}) {
        server.route("GET", "/pack.zip", {.body = body, .chunked = chunked});
        std::vector<Progress> seen;

        auto result = client.download({.url = server.url("/pack.zip")},
                                      {.target = temp / "old.bin",
                                       .digest_algorithm = "sha512",
                                       .progress = [&](const Progress& p) { seen.push_back(p); }});

        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->response.status, 200);
        EXPECT_EQ(result->size, body.size());
        EXPECT_EQ(result->digest, digest_hex(body, "sha512").value());
        EXPECT_EQ(test::TempDir::read(temp / "old.bin"), body);
        EXPECT_THAT(names_in(temp.path()), ::testing::ElementsAre("old.bin"));
        ASSERT_FALSE(seen.empty());
        // The last progress report must cover the whole body, so a caller's display can end at 100
        // percent without a step of its own.
        EXPECT_EQ(seen.back().received, body.size());
        // A chunked answer has no known total, so progress callbacks must cope with an empty one.
        EXPECT_EQ(seen.back().total, chunked ? std::nullopt : std::optional<std::uint64_t>(body.size()));
    }
}

// The random part names no writer: only a temporary nobody wrote to for an hour is taken as
// abandoned by a killed download.
TEST_F(HttpDownload, AnHourOldTemporaryOfTheTargetGoesAndAFreshOneStays) {
    const auto stale = temp.write(".old.bin.part-0123456789abcdef", "killed halfway");
    const auto fresh = temp.write(".old.bin.part-fedcba9876543210", "still coming");
    const auto other = temp.write(".other.bin.part-0123456789abcdef", "another target's");
    test::make_older(stale, 2h);
    // Made just as old as the stale file, so only the name of its target can save it from removal.
    test::make_older(other, 2h);
    server.route("GET", "/pack.zip", {.body = body});
    auto result = client.download({.url = server.url("/pack.zip")}, {.target = temp / "old.bin"});
    ASSERT_TRUE(result) << result.error();
    // Three names remain: the finished target, the recent temporary file and the one of the other
    // target. The clean-up is thus limited by both age and target name.
    EXPECT_THAT(names_in(temp.path()), ::testing::UnorderedElementsAre("old.bin", fresh.filename(), other.filename()));
}

TEST_F(HttpDownload, AcceptsTheExpectedDigestInUpperCase) {
    server.route("GET", "/f", {.body = body});
    auto expected = digest_hex(body, "sha1").value();
    // Turns the letters of the hex digest into capitals, so the test passes only if the comparison
    // ignores case.
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    auto result = client.download({.url = server.url("/f")},
                                  {.target = temp / "new.bin", .digest_algorithm = "sha1", .expected_digest = expected});

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::TempDir::read(temp / "new.bin"), body);
}

TEST_F(HttpDownload, RefusesABodyWhoseDigestDiffers) {
    server.route("GET", "/f", {.body = body});

    // A wrong digest is known only once the last byte has been hashed. The existing target must
    // therefore stay in place until then, with the new bytes kept elsewhere.
    auto result = client.download({.url = server.url("/f")}, {.target = temp / "old.bin",
                                                               .digest_algorithm = "sha256",
                                                               .expected_digest = digest_hex("other", "sha256").value()});

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Download failed its checksum verification.");
    expect_untouched();
}

TEST_F(HttpDownload, AbortsABodyOverTheSizeCap) {
    struct Case {
        const char* name;
        FakeResponse response;
    };
    // The same 300,003 bytes exceed the cap of 100,000 in two ways. A Content-Length gives the
    // size away with the headers, while a chunked body has to be counted as it arrives. Both must
    // end with the same message and an untouched folder.
    const Case cases[] = {
        {"announced by Content-Length", {.body = body}},
        {"found while streaming", {.body = body, .chunked = true}},
    };
    for (const auto& c : cases) {
        server.route("GET", "/big", c.response);
        auto result = client.download({.url = server.url("/big")}, {.target = temp / "old.bin", .max_bytes = 100'000});
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), "The response from " + server.origin() + " is larger than the limit of 100000 bytes.");
        expect_untouched();
    }
    // The cap is inclusive: a body of exactly 300,003 bytes passes a cap of 300,003, so only the
    // first byte beyond it is an error.
    server.route("GET", "/exact", {.body = body, .chunked = true});
    EXPECT_TRUE(client.download({.url = server.url("/exact")}, {.target = temp / "exact.bin", .max_bytes = body.size()}));
}

TEST_F(HttpDownload, LeavesNothingBehindWhenTheAnswerBreaksOff) {
    // Two thirds of the body arrive before the break, so there is likely a partly written file to
    // clean up.
    server.route("GET", "/cut", {.body = body, .break_after = 200'000});

    auto result = client.download({.url = server.url("/cut")}, {.target = temp / "old.bin", .digest_algorithm = "sha1"});

    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("failed: "));
    expect_untouched();
}

TEST_F(HttpDownload, StopsWhenCancelledWhileDataFlows) {
    // 1000 bytes every 20 ms stretch the body over about six seconds, so a stop requested at the
    // first progress report comes long before the end.
    server.route("GET", "/slow", {.body = body, .trickle = Trickle{.bytes = 1000, .every = 20ms}});
    std::stop_source stop;

    // The stop is requested from inside the progress callback, on the path of the transfer itself,
    // so asking for it there must not block or deadlock.
    auto result = client.download({.url = server.url("/slow")}, {.target = temp / "old.bin",
                                                                  .progress = [&](const Progress&) { stop.request_stop(); },
                                                                  .cancel = stop.get_token()});

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "The request was cancelled.");
    expect_untouched();
}

TEST_F(HttpDownload, StopsWhenCancelledWhileTheServerIsSilent) {
    server.route("GET", "/silent", {.stall = true});
    // Declared before the thread that uses it, so the thread is joined before the stop source is
    // destroyed.
    std::stop_source stop;
    // Cancels once the request is at the server, which then says nothing.
    std::jthread canceller([&] {
        // Waiting for the recorded request makes sure that the cancellation meets a transfer
        // already under way, not one that has yet to start. As no bytes follow, the client has to
        // notice the stop without any data to wake it.
        EXPECT_TRUE(test::wait_until([&] { return !server.requests().empty(); }));
        stop.request_stop();
    });

    auto result = client.download({.url = server.url("/silent")}, {.target = temp / "old.bin", .cancel = stop.get_token()});

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "The request was cancelled.");
    expect_untouched();
}

TEST_F(HttpDownload, WritesNoFileForAnUnsuccessfulStatus) {
    server.route("GET", "/missing", {.status = 404, .body = "no such pack"});
    // This client has no redirect limit set and does not follow redirects, so the 302-style answer
    // comes back to the caller with its Location header.
    server.route("GET", "/moved", FakeResponse::redirect("/elsewhere"));

    auto missing = client.download({.url = server.url("/missing")}, {.target = temp / "old.bin"});
    auto moved = client.download({.url = server.url("/moved")}, {.target = temp / "old.bin"});

    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->response.status, 404);
    // The body of a failed status is kept in the response, where a caller can read the server's
    // explanation, and never reaches the target.
    EXPECT_EQ(missing->response.body, "no such pack");
    EXPECT_EQ(missing->response.error_for_status().error(), "404 Not Found");
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->response.headers.get("location"), "/elsewhere");
    expect_untouched();
}

TEST_F(HttpDownload, RefusesWhatCannotWorkBeforeAnyIo) {
    // The parent folder does not exist, and the download reports that instead of creating it.
    auto no_folder = client.download({.url = server.url("/f")}, {.target = temp / "missing" / "f.bin"});
    auto bad_algorithm = client.download({.url = server.url("/f")}, {.target = temp / "f.bin", .digest_algorithm = "md5"});
    // An expected digest without an algorithm cannot be checked, so it is refused with the same
    // text as an unknown algorithm instead of being ignored.
    auto expected_alone = client.download({.url = server.url("/f")}, {.target = temp / "f.bin", .expected_digest = "00"});

    ASSERT_FALSE(no_folder);
    EXPECT_THAT(no_folder.error(), HasSubstr("No such file or directory (os error 2)"));
    EXPECT_EQ(bad_algorithm.error(), "Unsupported checksum.");
    EXPECT_EQ(expected_alone.error(), "Unsupported checksum.");
    // All three refusals happen before a connection is opened, so a mistake in the options costs
    // no traffic.
    EXPECT_EQ(server.connection_count(), 0u);
    expect_untouched();
}

}  // namespace
}  // namespace ruvo::core::http

// One checked download against an HTTPS fake: every failure of the table with its text and its
// number of attempts, the pauses between attempts, the temporary name, an existing destination
// left untouched by a failure, no "*.part-*" left behind, and a cancel in the middle of a body.

#include "versions/files/download_file.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "download_test_support.hpp"
#include "support/gone_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "versions/files/download_item.hpp"
#include "versions/files/download_temp_name.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using download_testing::part_files_below;
using download_testing::run_on_runtime;
using test::FakeResponse;

// Checks a single download from request to final file: the body goes to a temporary name beside
// the destination, is compared with the declared size and digest, and then takes the destination's
// place. The fixture fixes one destination path and one fake host, and fetch runs the download to
// its end on the runtime. Failure tests first put an old file at the destination, then check the
// error text, the number of requests and that only the old file remains. The temporary names draw
// on a counter shared by the whole process, so tests that predict a name read it just before the
// download.
std::string download_test_sha1(std::string_view bytes) { return core::digest_hex(bytes, "sha1").value(); }

std::string download_test_upper(std::string text) {
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class CheckedDownload : public test::TempDirTest {
protected:
    // A size of 0 counts as not declared: the default is used with bodies of 200010 bytes, and
    // those downloads succeed.
    Result<void> fetch(std::string_view path, std::optional<std::string> sha1 = std::nullopt, std::uint64_t size = 0) {
        DownloadItem item{.url = host.url(path), .path = dest, .sha1 = std::move(sha1), .size = size};
        return run_on_runtime(download_file_checked(core::http::shared_http_client(), std::move(item)));
    }
    // Compares the path alone, so a count is not disturbed by requests for other routes on the
    // same host.
    std::size_t requests_for(std::string_view path) {
        std::size_t count = 0;
        for (const auto& request : host.server().requests()) count += request.path() == path ? 1 : 0;
        return count;
    }
    // After a failure: the earlier file as it was, and nothing else.
    void expect_old_file_untouched() {
        EXPECT_EQ(test::TempDir::read(dest), "the file from before");
        // Listing the whole folder also catches a temporary file left beside the old one, which
        // reading the destination alone would miss.
        EXPECT_THAT(test::names_in(dest.parent_path()), ::testing::ElementsAre("lib-1.0.jar"));
    }
    std::string failed_after_three(std::string_view last_error) const {
        return fmt::format("Download failed after 3 attempts ({}): {}", dest.string(), last_error);
    }

    download_testing::HttpsGameFileHost host;
    // 200000 letters and a tail of 10 characters make 200010 bytes. The distinct tail makes a body
    // that lost its end differ from the full one.
    const std::string body = std::string(200'000, 'j') + "end of jar";
    // Nothing creates the parent folders here, so a test that writes no old file also relies on
    // the download to make them.
    fs::path dest = temp / "libraries/org/x/lib-1.0.jar";
};

TEST_F(CheckedDownload, StoresTheBodyAndReplacesAnEarlierFile) {
    struct Case {
        const char* name;
        FakeResponse response;
        std::optional<std::string> sha1;
    };
    const std::vector<Case> cases = {
        {"declared length, no digest", {.body = body}, std::nullopt},
        {"no declared length (chunked)", {.body = body, .chunked = true}, download_test_sha1(body)},
        {"digest in upper case", {.body = body}, download_test_upper(download_test_sha1(body))},
        {"empty digest counts as none", {.body = body}, std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old file is written again for each case, as the case before has replaced it with the
        // body.
        temp.write("libraries/org/x/lib-1.0.jar", "the file from before");
        host.server().route("GET", "/lib.jar", c.response);
        auto done = fetch("/lib.jar", c.sha1);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(test::TempDir::read(dest), body);
        // The temporary file must have become the destination, not been copied to it and left
        // behind.
        EXPECT_THAT(test::names_in(dest.parent_path()), ::testing::ElementsAre("lib-1.0.jar"));
    }
}

TEST_F(CheckedDownload, SendsOnlyTheLaunchersUserAgent) {
    host.server().route("GET", "/lib.jar", {.body = body});
    ASSERT_TRUE(fetch("/lib.jar"));
    const auto requests = host.server().requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].headers.get("user-agent"), "RUVO/0.19.3 (https://ruvo.example)");
    // No accept-encoding is sent, so the server is not invited to compress a body whose raw bytes
    // are to be measured and hashed.
    EXPECT_FALSE(requests[0].headers.contains("accept-encoding"));
}

TEST_F(CheckedDownload, EveryFaultIsTriedThreeTimesAndLeavesTheOldFileAsItWas) {
    struct Case {
        const char* name;
        FakeResponse response;
        std::optional<std::string> sha1;
        std::uint64_t size;
        std::string last_error;  // exact, or a prefix when `prefix_only`
        bool prefix_only = false;
    };
    // Most of these answers have status 200 and go wrong only in the body or in what was declared
    // for it. An empty body is refused even with no size or digest given. A digest with a trailing
    // blank or 39 digits counts as a mismatch; it is neither trimmed nor treated as absent.
    const std::vector<Case> cases = {
        {"empty body", {.body = ""}, std::nullopt, 0, "Incomplete download"},
        {"empty chunked body", {.body = "", .chunked = true}, std::nullopt, 0, "Incomplete download"},
        {"digest differs", {.body = body}, download_test_sha1("other"), 0, "Downloaded file failed its SHA-1 integrity check"},
        {"digest with a blank", {.body = body}, download_test_sha1(body) + " ", 0, "Downloaded file failed its SHA-1 integrity check"},
        {"short digest", {.body = body}, download_test_sha1(body).substr(0, 39), 0, "Downloaded file failed its SHA-1 integrity check"},
        {"declared size differs", {.body = body}, std::nullopt, 5,
         fmt::format("Downloaded file has {} bytes where 5 were declared", body.size())},
        {"connection closed early", {.body = body, .break_after = 1000}, std::nullopt, 0, "Download interrupted: ", true},
        {"status without a phrase", {.status = 599, .body = "x"}, std::nullopt, 0, "HTTP 599 <unknown status code> for "
                                                                                    , true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp.write("libraries/org/x/lib-1.0.jar", "the file from before");
        // The index comes from the element's address, giving /case-0, /case-1 and so on, so the
        // loop variable has to stay a reference; a copy would not lie inside the vector. A path of
        // its own keeps the request count of each case separate.
        const std::string path = fmt::format("/case-{}", &c - cases.data());
        host.server().route("GET", path, c.response);
        auto done = fetch(path, c.sha1, c.size);
        ASSERT_FALSE(done);
        const std::string prefix = fmt::format("Download failed after 3 attempts ({}): ", dest.string());
        // The rest of these two texts varies with the client's wording or the address, so only the
        // beginning is compared.
        if (c.prefix_only) {
            EXPECT_THAT(done.error(), StartsWith(prefix + c.last_error));
        } else {
            EXPECT_EQ(done.error(), prefix + c.last_error);
        }
        EXPECT_EQ(requests_for(path), 3U);
        expect_old_file_untouched();
    }
}

TEST_F(CheckedDownload, A404IsAskedThreeTimesWithGrowingPausesBetween) {
    temp.write("libraries/org/x/lib-1.0.jar", "the file from before");
    // The handler can run on another thread than the test, so its writes are locked. The reads
    // below need no lock because the call has returned and no further request is due.
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    host.server().route("GET", "/missing.jar", [&](const test::RecordedRequest&) {
        const std::lock_guard lock(mutex);
        arrivals.push_back(std::chrono::steady_clock::now());
        return FakeResponse{.status = 404, .body = "not here"};
    });

    auto done = fetch("/missing.jar");

    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), failed_after_three("HTTP 404 Not Found for " + host.url("/missing.jar")));
    ASSERT_EQ(arrivals.size(), 3U);
    // Only lower bounds are checked, since a busy machine can lengthen a pause but must not
    // shorten it. The second pause is at least twice the first, 800 ms after 400 ms.
    EXPECT_GE(arrivals[1] - arrivals[0], 400ms);
    EXPECT_GE(arrivals[2] - arrivals[1], 800ms);
    expect_old_file_untouched();
}

TEST_F(CheckedDownload, ALaterAttemptThatSucceedsEndsTheCall) {
    std::atomic<int> calls{0};
    host.server().route("GET", "/flaky.jar", [&](const test::RecordedRequest&) {
        // Calls 1 and 2 get a 503 and call 3 gets the body, so success comes on the last attempt
        // allowed.
        return ++calls < 3 ? FakeResponse{.status = 503} : FakeResponse{.body = body};
    });
    auto done = fetch("/flaky.jar", download_test_sha1(body));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(test::TempDir::read(dest), body);
}

TEST_F(CheckedDownload, ANetworkErrorNamesTheClientsText) {
    std::string closed_url;
    {
        // The server is gone at the end of this block, which leaves a well-formed address with
        // nothing behind it. The requests therefore fail in the connection, before there is any
        // status.
        test::FakeHttpServer gone({.https = true, .hosts = {"files.ruvo.test"}});
        closed_url = gone.url("/lib.jar");
    }
    auto done = run_on_runtime(download_file_checked(core::http::shared_http_client(), closed_url, dest, std::nullopt));
    ASSERT_FALSE(done);
    EXPECT_THAT(done.error(), StartsWith(failed_after_three("Network error: Request to ")));
    EXPECT_TRUE(part_files_below(temp.path()).empty());
}

TEST_F(CheckedDownload, FailsAtOnceWithoutAnAddressOrAFolder) {
    auto empty = run_on_runtime(download_file_checked(core::http::shared_http_client(), "", dest, std::nullopt));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Empty URL for: " + dest.string());
    // The address is checked before the destination's folders are made, so a refused call leaves
    // no empty folders.
    EXPECT_FALSE(fs::exists(temp / "libraries"));

    temp.write("blocker", "a file where a folder should be");
    host.server().route("GET", "/lib.jar", {.body = body});
    auto no_folder = run_on_runtime(
        download_file_checked(core::http::shared_http_client(), host.url("/lib.jar"), temp / "blocker/x/lib.jar", std::nullopt));
    ASSERT_FALSE(no_folder);
    // The system's text comes without the "Download failed after 3 attempts" prefix, because the
    // folder is made once, ahead of the attempts.
    EXPECT_EQ(no_folder.error(), "Not a directory (os error 20)");
    // Neither call reached the network, although the second one had a working address.
    EXPECT_TRUE(host.server().requests().empty());
}

TEST_F(CheckedDownload, ATemporaryFileThatCannotBeMadeIsTriedAgainUnderAFreshName) {
    temp.write("libraries/org/x/lib-1.0.jar", "the file from before");
    host.server().route("GET", "/lib.jar", {.body = body});
    // Folders stand where the next three temporary files would go.
    const std::uint64_t next = TEMP_NAME_COUNTER.load();
    for (std::uint64_t n = next; n < next + 3; ++n) {
        // The child folder makes the obstacle non-empty, so a plain remove of a single file or
        // empty folder would not clear it.
        fs::create_directories(dest.parent_path() / fmt::format("lib-1.0.part-{}-{}", ::getpid(), n) / "inside");
    }
    auto done = fetch("/lib.jar");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), failed_after_three("Is a directory (os error 21)"));
    // The temporary file is opened before the request is sent, so an attempt that fails there
    // costs no traffic.
    EXPECT_TRUE(host.server().requests().empty());
    expect_old_file_untouched();  // each attempt's guard removed what lay at its name
}

TEST_F(CheckedDownload, ADestinationThatCannotBeReplacedFailsWithTheSystemsText) {
    // A folder with content at the destination lets the body arrive in full and makes only the
    // last step, the replacing, fail.
    fs::create_directories(dest / "a folder in the way");
    host.server().route("GET", "/lib.jar", {.body = body});
    auto done = fetch("/lib.jar");
    ASSERT_FALSE(done);
    EXPECT_THAT(done.error(), StartsWith(fmt::format("Download failed after 3 attempts ({}): ", dest.string())));
    // Only the error number is compared, as the words before it are left open. 21 is "Is a
    // directory" on Linux.
    EXPECT_THAT(done.error(), HasSubstr("(os error 21)"));
    // The failed replacement must not clear what stands in its way.
    EXPECT_TRUE(fs::is_directory(dest / "a folder in the way"));
    EXPECT_TRUE(part_files_below(temp.path()).empty());
}

TEST_F(CheckedDownload, ACancelStopsATrickleWithinAChunkAndLeavesNothingBehind) {
    temp.write("libraries/org/x/lib-1.0.jar", "the file from before");
    // A minute long, so it still streams however late the cancel comes.
    host.server().route("GET", "/slow.jar", {.body = std::string(12'000, 's'), .trickle = test::Trickle{.bytes = 10, .every = 50ms}});
    auto running = download_testing::start_on_runtime(launch::run_in_launch_preparation(
        std::nullopt, [this](launch::LaunchStop stop) {
            // The stop handed in by the scope is what carries the cancel to the download; the
            // calls without a scope pass none.
            return download_file_checked(core::http::shared_http_client(), host.url("/slow.jar"), dest, std::nullopt,
                                         std::move(stop));
        }));
    // Wait until the body streams into the temporary file.
    ASSERT_TRUE(test::wait_until([&] { return requests_for("/slow.jar") == 1 && !part_files_below(temp.path()).empty(); }));

    auto cancelled = download_testing::start_preparation_cancel();

    auto done = running.get();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "LAUNCH_CANCELLED");
    EXPECT_TRUE(cancelled.get());
    // One request only: a cancel ends the call at once and is not retried like a failure.
    EXPECT_EQ(requests_for("/slow.jar"), 1U);
    expect_old_file_untouched();
}

TEST_F(CheckedDownload, ALibraryWithoutADigestDownloadsAndItsDeclaredSizeIsChecked) {
    host.server().route("GET", "/nodigest.jar", {.body = body});
    const LibraryArtifact artifact{.path = "org/x/lib-1.0.jar", .sha1 = "", .url = host.url("/nodigest.jar"),
                                   .size = body.size()};
    auto item = download_item_for_artifact(artifact, dest);
    // The empty digest of the artifact becomes "no digest" in the item, so only the size is left
    // to check.
    EXPECT_EQ(item.sha1, std::nullopt);
    auto done = run_on_runtime(download_file_checked(core::http::shared_http_client(), item));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::TempDir::read(dest), body);

    auto wrong_size = artifact;
    // One byte more than is served, 200011 against 200010, shows that the size must match exactly
    // even where no digest is known.
    wrong_size.size = body.size() + 1;
    auto refused = run_on_runtime(
        download_file_checked(core::http::shared_http_client(), download_item_for_artifact(wrong_size, temp / "other.jar")));
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr("bytes where"));
    EXPECT_FALSE(fs::exists(temp / "other.jar"));
}

// A killed launcher's download temporary goes with the next download beside it; one of a live
// download (here this process) stays.
TEST_F(CheckedDownload, AKilledDownloadsTemporaryGoesBeforeTheNextOne) {
    // The process number in a temporary name decides whether it is a leftover, so this one has to
    // belong to a process that no longer exists.
    const auto dead = test::gone_process_id();
    const std::string killed = fmt::format("lib-1.0.part-{}-4", dead);
    // Adding 1000 keeps this name clear of the one the coming download takes from the same
    // counter.
    const std::string live = fmt::format("lib-1.0.part-{}-{}", ::getpid(), TEMP_NAME_COUNTER.load() + 1000);
    temp.write("libraries/org/x/" + killed, "half a jar");
    temp.write("libraries/org/x/" + live, "a jar on its way");
    host.server().route("GET", "/lib.jar", {.body = body});
    auto done = fetch("/lib.jar");
    ASSERT_TRUE(done) << done.error();
    EXPECT_THAT(test::names_in(dest.parent_path()), ::testing::ElementsAre("lib-1.0.jar", live));
}

TEST(DownloadTempName, ReplacesTheExtensionOrAppendsOne) {
    const auto pid = std::to_string(::getpid());
    struct Case {
        const char* dest;
        const char* stem;
    };
    // Only the last extension is replaced, so 1.20.1.json keeps the dots of 1.20.1. A hash has no
    // extension and gets one appended, and the leading dot of .hidden does not start an extension.
    for (const Case& c : {Case{"/v/1.20.1/1.20.1.json", "/v/1.20.1/1.20.1"}, Case{"/v/client.jar", "/v/client"},
                          Case{"/o/ab/ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12", "/o/ab/ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12"},
                          Case{"/d/.hidden", "/d/.hidden"}}) {
        // Read anew for each case, because building a name moves the counter on. The name must
        // carry the value from before the call.
        const std::uint64_t n = TEMP_NAME_COUNTER.load();
        EXPECT_EQ(download_temp_path(c.dest), fs::path(fmt::format("{}.part-{}-{}", c.stem, pid, n)));
    }
}

}  // namespace
}  // namespace ruvo::versions

// The downloader against a loopback video service under the maker's host name: resume by Range
// and If-Range, the answers that restart a file, the failures that keep the ".part", and a run.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "media/default_video_downloader.hpp"
#include "media/default_video_entries.hpp"
#include "media/download_queue.hpp"
#include "media/download_state.hpp"
#include "media/video_transfer.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/wait_until.hpp"
#include "video_folder_fixture.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeResponse;
using test::RecordedRequest;

// A pattern that repeats every 23 bytes, so misplaced data shows. Two contents with the seeds 'a'
// and 'k' differ at every position, which makes a joined old prefix visible.
std::string video_bytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 23);
    return bytes;
}

// Runs the real transfer against a local HTTPS server. A test lays out local files, sets routes
// and calls `download`, then compares the files, the recorded requests and the progress events.
class VideoService : public testing::VideoFolders {
protected:
    test::FakeHttpServer server{{.https = true, .hosts = {"backend.ruvo.test"}}};
    // Declared after `server`, which its callback uses: members are built in this order and
    // destroyed in reverse, so the server outlives the redirected endpoints.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        server.apply_to(e);
        e.maker_backend = server.origin();
    }};
    // No pauses, and a report for each piece of data, so tests are quick and see every count. One
    // second without data counts as a stall. A test that needs other values changes them before it
    // calls `download`.
    DownloaderTuning tuning{.stall = 1s, .pause_between_files = 0ms, .retry_step = 0ms, .progress_every = 0ms};

    std::string url(std::string_view name) const { return server.url("/backend/videos/" + std::string(name)); }
    Result<std::uint64_t> download(std::string_view name) {
        return download_video_file(app, data(), name, url(name), tuning);
    }
    // Picks the progress events out of all recorded ones, in the order they were sent.
    std::vector<DefaultVideoProgress> progress() const {
        std::vector<DefaultVideoProgress> found;
        for (const auto& event : app.events()) {
            if (event.name == "default-videos:progress") found.push_back(json::read_text<DefaultVideoProgress>(event.payload_json).value());
        }
        return found;
    }
    std::vector<RecordedRequest> video_requests(std::string_view name) const {
        std::vector<RecordedRequest> found;
        for (auto& request : server.requests()) {
            if (request.path() == "/backend/videos/" + std::string(name)) found.push_back(request);
        }
        return found;
    }
};

// Answers a Range from `content` with 206 and its Content-Range.
test::FakeHandler ranged(std::string content, std::optional<test::Trickle> trickle = std::nullopt) {
    // The content is moved into the handler, so it remains valid after this function has returned.
    return [content = std::move(content), trickle](const RecordedRequest& request) {
        FakeResponse response{.body = content, .trickle = trickle};
        if (const auto range = request.headers.get("range")) {
            // "bytes=1000-" without its first 6 characters is "1000-", and `stoull` stops at the
            // dash. For 5000 bytes the header then reads "bytes 1000-4999/5000". The start must
            // not lie beyond the content, or `substr` throws.
            const auto from = std::stoull(range->substr(6));
            response.status = 206;
            response.body = content.substr(from);
            response.headers.add("Content-Range",
                                 fmt::format("bytes {}-{}/{}", from, content.size() - 1, content.size()));
        }
        return response;
    };
}

TEST_F(VideoService, AResumeAppendsTheRangeAndReportsItsCountsWithTheTotal) {
    const auto content = video_bytes(5000, 'a');
    // The first 1000 bytes are already there, so the rest must be asked for from offset 1000.
    local("clip.mp4.part", content.substr(0, 1000));
    server.route("GET", "/backend/videos/clip.mp4", ranged(content, test::Trickle{.bytes = 1000, .every = 1ms}));

    ASSERT_EQ(download("clip.mp4").value(), 5000U);
    EXPECT_EQ(video_requests("clip.mp4").at(0).headers.get("range"), "bytes=1000-");
    EXPECT_EQ(test::TempDir::read(videos() / "clip.mp4"), content);
    // The finished file takes the place of the ".part", which must not stay beside it.
    EXPECT_FALSE(fs::exists(videos() / "clip.mp4.part"));

    const auto events = progress();
    ASSERT_GE(events.size(), 3U);
    // The start is reported before the server has answered, so the count is the size of the
    // ".part" and the total is still unknown.
    EXPECT_EQ(events.front(), (DefaultVideoProgress{"clip.mp4", DownloadStatus::downloading, 1000, std::nullopt}));
    EXPECT_EQ(events.back(), (DefaultVideoProgress{"clip.mp4", DownloadStatus::complete, 5000, 5000}));
    // The first and the last event are left out: the first has no total, and the last repeats the
    // full count with another status. Between them the counts must grow strictly, beginning above
    // the 1000 that were there.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].bytes_total, 5000U);
        EXPECT_GT(events[i].bytes_downloaded, events[i - 1].bytes_downloaded);
    }
    // The saved state must agree with the last event.
    EXPECT_EQ(load_download_states(videos()).files.at("clip.mp4"),
              (FileDownloadState{DownloadStatus::complete, 5000, 5000}));
}

TEST_F(VideoService, AnswersThatRestartTheFileFromZero) {
    const auto content = video_bytes(5000, 'a');
    struct Case {
        const char* name;
        test::FakeHandler handler;
        std::size_t requests;
        bool last_with_range;
    };
    // The first server ignores the Range and sends everything with 200, so one request is enough
    // but the old bytes must be dropped. The second answers 416, and the file is asked for again
    // without a Range.
    const std::vector<Case> cases{
        {"ignored.mp4", [&](const RecordedRequest&) { return FakeResponse{.body = content}; }, 1, true},
        {"refused.mp4",
         [&](const RecordedRequest& request) {
             return request.headers.contains("range") ? FakeResponse{.status = 416} : FakeResponse{.body = content};
         },
         2, false},
    };
    for (const auto& c : cases) {
        local(std::string(c.name) + ".part", "stale bytes of an older answer");
        server.route("GET", "/backend/videos/" + std::string(c.name), c.handler);
        ASSERT_EQ(download(c.name).value(), 5000U) << c.name;
        // Any stale byte left at the front would show here.
        EXPECT_EQ(test::TempDir::read(videos() / c.name), content) << c.name;
        const auto requests = video_requests(c.name);
        ASSERT_EQ(requests.size(), c.requests) << c.name;
        EXPECT_EQ(requests.back().headers.contains("range"), c.last_with_range) << c.name;
    }
}

TEST_F(VideoService, AVideoReplacedUnderItsNameRestartsInsteadOfJoiningTheOldPrefix) {
    const auto old_content = video_bytes(5000, 'a');
    const auto new_content = video_bytes(5000, 'k');
    // Atomic because the server's handler reads it while the test's own thread changes it.
    std::atomic<int> version{1};
    server.route("GET", "/backend/videos/clip.mp4", [&](const RecordedRequest& request) {
        const std::string& content = version == 1 ? old_content : new_content;
        const std::string tag = version == 1 ? "\"v1\"" : "\"v2\"";
        FakeResponse response = ranged(content)(request);
        // A missing If-Range is unequal to the tag as well, so a resume without a validator also
        // gets the whole file.
        if (request.headers.contains("range") && request.headers.get("if-range") != tag) {
            response = FakeResponse{.body = content};  // the validator no longer holds: all of it
        }
        response.headers.add("ETag", tag);
        // The first version breaks off after 1000 of its 5000 bytes and leaves a ".part" that
        // belongs to the tag "v1".
        if (version == 1) response.break_after = 1000;
        return response;
    });

    const auto broken = download("clip.mp4");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("Download interrupted: ")) << broken.error();
    ASSERT_EQ(fs::file_size(videos() / "clip.mp4.part"), 1000U);
    // From here the server has other bytes of the same length under the same name. A check of the
    // size could not tell a mixed file from a good one; only the validator can.
    version = 2;
    ASSERT_EQ(download("clip.mp4").value(), 5000U);
    const auto resumed = video_requests("clip.mp4").back();
    EXPECT_EQ(resumed.headers.get("range"), "bytes=1000-");
    // The tag of the broken answer must have been kept between the two calls, since it is sent
    // back here.
    EXPECT_EQ(resumed.headers.get("if-range"), "\"v1\"");
    // Had the old prefix been kept, the first 1000 bytes would come from the old content.
    EXPECT_EQ(test::TempDir::read(videos() / "clip.mp4"), new_content);
}

TEST_F(VideoService, FailuresKeepThePartFileAndSayWhy) {
    struct Case {
        const char* name;
        FakeResponse response;
        std::string error;
    };
    core::http::Headers short_range;
    // Promises 5000 bytes for a body of 4000, so the transfer ends normally and only the count
    // shows that data is missing.
    short_range.add("Content-Range", "bytes 0-4999/5000");
    // The stalled answer sends a byte every 3 seconds while the limit is 1 second, so it runs into
    // the limit between two bytes. The 1 in its message is the tuned value.
    const std::vector<Case> cases{
        {"short.mp4", {.status = 206, .headers = short_range, .body = video_bytes(4000, 'a')},
         "Incomplete download: 4000 bytes, expected 5000"},
        {"empty.mp4", {.body = ""}, "Downloaded file is empty"},
        {"missing.mp4", {.status = 404}, "HTTP 404 Not Found for " + url("missing.mp4")},
        {"stalled.mp4", {.body = "xxxxxxxx", .trickle = test::Trickle{.bytes = 1, .every = 3s}},
         "Download stalled for 1 seconds"},
    };
    for (const auto& c : cases) {
        server.route("GET", "/backend/videos/" + std::string(c.name), c.response);
        const auto result = download(c.name);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        // A failed download must not leave anything under the final name, where it would pass for
        // a finished video.
        EXPECT_FALSE(fs::exists(videos() / c.name)) << c.name;
    }
    // The 4000 bytes that did arrive stay for a later resume.
    EXPECT_EQ(fs::file_size(videos() / "short.mp4.part"), 4000U);
}

TEST_F(VideoService, TheRateCapSleepsOutEachFullWindowAndProgressFollowsTheClock) {
    // Guards both the clock and the list, which `now` and `sleep` share. Neither calls the other,
    // so the lock is not taken twice.
    std::mutex clock_lock;
    auto clock = std::chrono::steady_clock::time_point{} + 1h;
    std::vector<std::chrono::milliseconds> sleeps;
    tuning.progress_every = 500ms;
    // A window is full after 1000 bytes. The fake clock does not move during the transfer, so no
    // part of the second has passed and the full 1000 ms are slept.
    tuning.rate_window_bytes = 1000;
    tuning.now = [&] {
        const std::lock_guard lock(clock_lock);
        return clock;
    };
    tuning.sleep = [&](std::chrono::milliseconds duration) {
        const std::lock_guard lock(clock_lock);
        sleeps.push_back(duration);
        // Time passes only here. Each sleep moves the clock by 1000 ms, which is more than the 500
        // ms between reports, so the next piece of data is due for a report.
        clock += duration;
    };
    const auto content = video_bytes(6000, 'a');
    server.route("GET", "/backend/videos/clip.mp4",
                 FakeResponse{.body = content, .trickle = test::Trickle{.bytes = 500, .every = 5ms}});

    ASSERT_EQ(download("clip.mp4").value(), 6000U);
    // Only their presence is checked, not their number, because the pieces in which the data
    // arrives may be larger than those sent.
    ASSERT_FALSE(sleeps.empty());
    for (const auto duration : sleeps) EXPECT_EQ(duration, 1000ms);  // the clock stood still meanwhile
    const auto events = progress();
    // The start, one report per clock step the sleeps made (the first chunk's included), the end.
    const auto streaming = events.size() - 2;
    EXPECT_TRUE(streaming == sleeps.size() || streaming == sleeps.size() + 1) << streaming << " " << sleeps.size();
    EXPECT_EQ(test::TempDir::read(videos() / "clip.mp4"), content);
}

// Adds whole runs to the transfer tests: manifest, withdrawn list, downloads and events. `run`
// returns when the run has ended, so its results can be checked at once.
class DownloaderRun : public VideoService {
protected:
    void run() {
        // The tuning is copied here, so changes to it must come before the call. No background is
        // chosen, so none is put in front of the others.
        DownloaderInputs inputs{.launcher_data_dir = [this] { return data(); },
                                .chosen_background = [] { return std::optional<std::string>(); },
                                .tuning = tuning};
        default_video_downloader(app, inputs);
    }
    std::size_t requests_of(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) count += request.path() == path ? 1 : 0;
        return count;
    }
};

TEST_F(DownloaderRun, FetchesTheManifestsVideosAndRecordsAFailureOnce) {
    // "old.mp4" stands in both lists, and the withdrawn list wins: the local copy is removed.
    // "b.mp4" has no route, so the server answers it with 404.
    server.route("GET", "/backend/videos/manifest.json", FakeResponse{.body = R"({"videos":["a.mp4","b.mp4","old.mp4"]})"});
    server.route("GET", "/backend/videos/delete.json", FakeResponse{.body = R"({"videos":["old.mp4"]})"});
    server.route("GET", "/backend/videos/a.mp4", FakeResponse{.body = "video a"});
    local("old.mp4", "withdrawn");

    ::testing::internal::CaptureStderr();
    run();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(test::TempDir::read(videos() / "a.mp4"), "video a");
    EXPECT_FALSE(fs::exists(videos() / "old.mp4"));
    // The failure must not be tried again within the same run.
    EXPECT_EQ(requests_of("/backend/videos/b.mp4"), 1U);
    EXPECT_NE(log.find("[default-videos] download failed for b.mp4: HTTP 404 Not Found for " + url("b.mp4")),
              std::string::npos)
        << log;
    // The failure is also written to the state file, which here can be saved.
    EXPECT_EQ(load_download_states(videos()).files.at("b.mp4").status, DownloadStatus::failed);
    EXPECT_EQ(app.event_names().front(), "default-videos:manifest-updated");
}

TEST_F(DownloaderRun, AFailureIsNotRetriedInTheRunWhenTheStateCannotBeSaved) {
    server.route("GET", "/backend/videos/manifest.json", FakeResponse{.body = R"({"videos":["b.mp4"]})"});
    server.route("GET", "/backend/videos/delete.json", FakeResponse{.body = R"({"videos":[]})"});
    std::atomic<int> asked{0};
    // Gives in after a few tries, so a run that retries ends and the count shows it.
    server.route("GET", "/backend/videos/b.mp4", [&](const RecordedRequest&) {
        // The first three requests get 503 and the fourth succeeds. A run that kept retrying would
        // end with a count of 4 and a stored file instead of looping on.
        return ++asked > 3 ? FakeResponse{.body = "video b"} : FakeResponse{.status = 503};
    });
    // A directory in the place of the state file makes it impossible to write, so the run cannot
    // rely on reading its own failure back from disk and has to remember it.
    fs::create_directories(videos() / "download-state.json");  // every save of the state fails

    ::testing::internal::CaptureStderr();
    run();
    const auto log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked.load(), 1) << log;
    EXPECT_FALSE(fs::exists(videos() / "b.mp4"));
}

TEST_F(DownloaderRun, AManifestWithoutVideosIsTriedThriceAndNotCached) {
    // The manifest is valid JSON, but its only entry is no video, so it counts as empty.
    server.route("GET", "/backend/videos/manifest.json", FakeResponse{.body = R"({"videos":["notes.txt"]})"});
    server.route("GET", "/backend/videos/delete.json", FakeResponse{.status = 500});
    run();
    // Each list is asked for three times in one run. The zero `retry_step` keeps the waits between
    // them away.
    EXPECT_EQ(requests_of("/backend/videos/manifest.json"), 3U);
    EXPECT_EQ(requests_of("/backend/videos/delete.json"), 3U);
    // Caching the empty list would let it replace a useful one in later runs.
    EXPECT_FALSE(fs::exists(videos() / "manifest-cache.json"));
    // Nothing changed, but the page learns that the list is not coming.
    EXPECT_EQ(app.event_names(), std::vector<std::string>{"default-videos:manifest-failed"});
    EXPECT_EQ(default_video_list_failure(), "Manifest contains no videos");
}

TEST_F(DownloaderRun, AListThatCouldNotBeFetchedIsKeptAsTheReasonUntilARetryFetchesIt) {
    // Lets one route fail in the first run and answer in the second. The handler reads it on the
    // server's side, hence the atomic.
    std::atomic<bool> up{false};
    server.route("GET", "/backend/videos/manifest.json", [&](const RecordedRequest&) {
        return up ? FakeResponse{.body = R"({"videos":["a.mp4"]})"} : FakeResponse{.status = 503};
    });
    // The withdrawn list fails in both runs, and the second must still download its video: a
    // missing withdrawn list does not hold up the manifest.
    server.route("GET", "/backend/videos/delete.json", FakeResponse{.status = 503});
    server.route("GET", "/backend/videos/a.mp4", FakeResponse{.body = "video a"});
    run();
    // The reason outlives the run that set it, so it can still be asked for afterwards.
    EXPECT_EQ(default_video_list_failure(),
              "Manifest HTTP 503 Service Unavailable for " + server.url("/backend/videos/manifest.json"));

    // The page's retry: an empty name after a failed fetch starts a run.
    up = true;
    DownloaderInputs inputs{.launcher_data_dir = [this] { return data(); },
                            .chosen_background = [] { return std::optional<std::string>(); },
                            .tuning = tuning};
    prioritize_default_video_download(app, inputs, "");
    // This run goes on in the background. The file alone is not enough to wait for, as the run
    // still has work to do after storing it; the flag falls at its end.
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(videos() / "a.mp4") && !DEFAULT_VIDEO_DOWNLOADER_RUNNING; }));
    // The inputs hold `this`, so no background work may be left when the fixture is destroyed.
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    // A successful fetch clears the reason.
    EXPECT_EQ(default_video_list_failure(), "");
    const auto events = app.event_names();
    EXPECT_EQ(events.front(), "default-videos:manifest-failed");
    // Looked for anywhere in the list, because the events of the download lie around it.
    EXPECT_NE(std::ranges::find(events, "default-videos:manifest-updated"), events.end());
}

TEST_F(DownloaderRun, APriorityRequestStartsAnIdleDownloaderWithThatVideoFirst) {
    server.route("GET", "/backend/videos/manifest.json", FakeResponse{.body = R"({"videos":["a.mp4","z.mp4"]})"});
    server.route("GET", "/backend/videos/delete.json", FakeResponse{.body = R"({"videos":["gone.mp4"]})"});
    for (const char* name : {"a.mp4", "z.mp4"}) server.route("GET", std::string("/backend/videos/") + name, FakeResponse{.body = name});
    // The withdrawn list is already on disk, so "GONE.mp4" can be refused without asking the
    // server, and without regard to case.
    local("delete-cache.json", R"({"videos":["gone.mp4"]})");
    local("here.mp4", "x");
    DownloaderInputs inputs{.launcher_data_dir = [this] { return data(); },
                            .chosen_background = [] { return std::optional<std::string>(); },
                            .tuning = tuning};

    // Refused in turn: an empty name while no list failure is held, a file that is no video, a
    // withdrawn video and one already downloaded. None of them may start a run or leave a name
    // waiting.
    for (const char* refused : {"", " clip.txt ", "GONE.mp4", "here.mp4"}) {
        prioritize_default_video_download(app, inputs, refused);
        EXPECT_FALSE(DEFAULT_VIDEO_DOWNLOADER_RUNNING.load()) << refused;
        // Held until the end of this pass through the loop, so it is free again before the next
        // request needs it.
        const std::lock_guard lock(DEFAULT_VIDEO_PRIORITY.lock);
        EXPECT_FALSE(DEFAULT_VIDEO_PRIORITY.name) << refused;
    }
    // The refusals were decided from local files alone.
    EXPECT_TRUE(server.requests().empty());

    // The name is trimmed, and "z.mp4" must come before "a.mp4" although the manifest lists it
    // last.
    prioritize_default_video_download(app, inputs, " z.mp4 ");
    // "a.mp4" is the last file of this run, so its presence shows that both were handled.
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(videos() / "a.mp4") && !DEFAULT_VIDEO_DOWNLOADER_RUNNING; }));
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    std::vector<std::string> fetched;
    // The two lists are fetched as well; leaving out the ".json" paths keeps only the videos, in
    // the order they were asked for.
    for (const auto& request : server.requests()) {
        if (!request.path().ends_with(".json")) fetched.push_back(request.path());
    }
    EXPECT_EQ(fetched, (std::vector<std::string>{"/backend/videos/z.mp4", "/backend/videos/a.mp4"}));

    // A later request runs again: the flag fell with the end of the run.
    fs::remove(videos() / "a.mp4");
    prioritize_default_video_download(app, inputs, "a.mp4");
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(videos() / "a.mp4"); }));
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
}

}  // namespace
}  // namespace ruvo::media

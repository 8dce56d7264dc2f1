// Many downloads at once: the limit of downloads in flight, the progress events, the first
// failure ending the call with every other download stopped, and a cancel in the middle.

#include "versions/files/download_assets.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "download_test_support.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::StartsWith;
using download_testing::part_files_below;
using download_testing::run_on_runtime;
using test::FakeResponse;

// Drives lists of downloads against a local HTTPS fake and checks how many run side by side, which
// progress events come out, and what is left after a failure or a cancel. The fixture builds items
// with a route behind each and hands them to download_assets on the runtime. Asset answers pass
// through one shared counter that records the peak of requests in flight, so its gather and hold
// values must be set before a run starts. Events collect in the recording app handle and are
// parsed back once the call has returned.
struct DownloadProgressSeen {
    std::string message;
    float progress;
};

// An event under another name is reported but does not stop the loop, while a payload without
// either key makes at() throw and so fails the test.
std::vector<DownloadProgressSeen> download_progress_events(const test::RecordingAppHandle& app) {
    std::vector<DownloadProgressSeen> seen;
    for (const auto& event : app.events()) {
        EXPECT_EQ(event.name, "launch:progress");
        const auto payload = nlohmann::json::parse(event.payload_json);
        seen.push_back({payload.at("message").get<std::string>(), payload.at("progress").get<float>()});
    }
    return seen;
}

// Counts the requests the fake answers at the same moment. Each answer waits until `gather`
// requests have been in flight at once (or 10 s passed), then takes `hold`.
class DownloadInFlightCounter {
public:
    // Waiting releases the mutex, so further answers can enter and raise the peak. With gather at
    // 12, eleven answers wait and the twelfth frees them. The peak never falls between resets, so
    // later answers skip the wait and only take the hold time; with gather at 0 there is no wait
    // at all.
    FakeResponse answer(std::string body) {
        {
            std::unique_lock lock(mutex_);
            peak_ = std::max(peak_, ++current_);
            gathered_.notify_all();
            gathered_.wait_for(lock, 10s, [this] { return peak_ >= gather; });
        }
        // The sleep is outside the lock, or the other answers could not enter and the overlap
        // would not be counted.
        std::this_thread::sleep_for(hold);
        {
            const std::lock_guard lock(mutex_);
            --current_;
        }
        return FakeResponse{.body = std::move(body)};
    }
    int peak() {
        const std::lock_guard lock(mutex_);
        return peak_;
    }
    // Belongs between runs: current_ is not touched, and the peak of answers still in flight would
    // be forgotten.
    void reset(int gather_first) {
        const std::lock_guard lock(mutex_);
        peak_ = 0;
        gather = gather_first;
    }

    int gather = 0;
    std::chrono::milliseconds hold{20};

private:
    std::mutex mutex_;
    std::condition_variable gathered_;
    int current_ = 0;
    int peak_ = 0;
};

class DownloadAssets : public test::TempDirTest {
protected:
    // `count` objects named by their SHA-1, as the asset index lists them.
    std::vector<DownloadItem> asset_items(int count, std::string_view route_prefix) {
        std::vector<DownloadItem> items;
        for (int i = 0; i < count; ++i) {
            const std::string body = fmt::format("asset object number {}", i);
            const std::string hash = core::digest_hex(body, "sha1").value();
            const std::string path = fmt::format("/{}/{}/{}", route_prefix, hash.substr(0, 2), hash);
            // The handler keeps its own copy of the body because it answers after this loop turn
            // is over, but it reaches the counter through the fixture.
            host.server().route("GET", path, [this, body](const test::RecordedRequest&) { return counter.answer(body); });
            // The first two digits of the hash name the folder, so a hash that begins with ab12 is
            // stored as objects/ab/ab12 and so on.
            items.push_back({.url = host.url(path), .path = temp / "objects" / hash.substr(0, 2) / hash, .sha1 = hash,
                             .size = body.size()});
        }
        return items;
    }
    Result<void> run(std::vector<DownloadItem> items, int concurrency, float base = 0.55F, float span = 0.36F) {
        return run_on_runtime(download_assets(app, core::http::shared_http_client(), std::move(items), "assets",
                                                 concurrency, base, span));
    }

    download_testing::HttpsGameFileHost host;
    test::RecordingAppHandle app;
    DownloadInFlightCounter counter;
};

TEST_F(DownloadAssets, AnEmptyListSendsNoEvent) {
    ASSERT_TRUE(run({}, 24));
    EXPECT_TRUE(app.events().empty());
}

TEST_F(DownloadAssets, OneItemSendsTheStartAndTheEnd) {
    auto items = asset_items(1, "o");
    const auto path = items[0].path;
    // Base and span differ from the defaults of run, so the two events must carry 0.10 and 0.10 +
    // 0.40 = 0.50.
    ASSERT_TRUE(run(std::move(items), 12, 0.10F, 0.40F));
    EXPECT_TRUE(fs::exists(path));
    const auto seen = download_progress_events(app);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].message, "Downloading assets (0/1)...");
    EXPECT_FLOAT_EQ(seen[0].progress, 0.10F);
    EXPECT_THAT(seen[1].message, StartsWith("Downloading assets (1/1, "));
    EXPECT_THAT(seen[1].message, ::testing::EndsWith(" MB/s)..."));
    EXPECT_FLOAT_EQ(seen[1].progress, 0.10F + 0.40F);
}

TEST_F(DownloadAssets, NeverRunsMoreThanTheLimitAndReachesIt) {
    // Three items per slot, 36 and then 72, force the slots to be refilled, which is where a limit
    // could be overrun. Equality checks both sides: a lower peak means idle slots, a higher one
    // too many requests.
    for (int limit : {12, 24}) {
        SCOPED_TRACE(limit);
        counter.reset(limit);
        auto items = asset_items(limit * 3, fmt::format("limit-{}", limit));
        ASSERT_TRUE(run(items, limit));
        EXPECT_EQ(counter.peak(), limit);
        for (const auto& item : items) EXPECT_TRUE(fs::exists(item.path)) << item.path;
    }
}

TEST_F(DownloadAssets, ProgressRisesToTheEndAtMostOncePer120msBesidesFirstAndLast) {
    // Without a hold the completions come much faster than one per 120 ms, so most of them have to
    // be left out of the events.
    counter.hold = 0ms;
    auto items = asset_items(200, "p");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(run(std::move(items), 8));
    const auto elapsed = std::chrono::steady_clock::now() - started;

    const auto seen = download_progress_events(app);
    ASSERT_GE(seen.size(), 3U);
    EXPECT_EQ(seen.front().message, "Downloading assets (0/200)...");
    EXPECT_THAT(seen[1].message, StartsWith("Downloading assets (1/200, "));
    EXPECT_THAT(seen.back().message, StartsWith("Downloading assets (200/200, "));
    EXPECT_FLOAT_EQ(seen.back().progress, 0.55F + 0.36F);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].progress, seen[i - 1].progress);
    // The start, the first and last completion, and one per full 120 ms in between.
    EXPECT_LE(seen.size(), 3U + static_cast<std::size_t>(elapsed / 120ms));
}

TEST_F(DownloadAssets, TheFirstFailureEndsTheCallAndStopsTheRest) {
    auto items = asset_items(6, "f");
    // A minute each: the running four stay running however slowly the test gets to its cancel.
    host.server().route("GET", "/slow", {.body = std::string(60'000, 's'), .trickle = test::Trickle{.bytes = 100, .every = 100ms}});
    items.insert(items.begin(), DownloadItem{.url = host.url("/slow"), .path = temp / "objects/slow-1"});
    items.insert(items.begin(), DownloadItem{.url = host.url("/slow"), .path = temp / "objects/slow-2"});
    // The list now begins slow-2, missing, slow-1, so with a limit of 3 the failing item runs
    // between two long ones and the six assets wait behind them.
    items.insert(items.begin() + 1, DownloadItem{.url = host.url("/missing"), .path = temp / "objects/missing"});

    auto done = run(items, 3);

    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), fmt::format("Download failed after 3 attempts ({}): HTTP 404 Not Found for {}",
                                        (temp / "objects/missing").string(), host.url("/missing")));
    // The slow bodies had been streaming through the retries of the missing file, so this shows
    // that their temporary files were removed before the call returned.
    EXPECT_TRUE(part_files_below(temp.path()).empty());
    EXPECT_FALSE(fs::exists(temp / "objects/slow-1"));
    // Items behind the running ones were never started.
    EXPECT_FALSE(fs::exists(items.back().path));
}

TEST_F(DownloadAssets, ACancelEndsTheCallOnceEveryDownloadHasStopped) {
    std::vector<DownloadItem> items;
    // A minute each: the running four stay running however slowly the test gets to its cancel.
    host.server().route("GET", "/slow", {.body = std::string(60'000, 's'), .trickle = test::Trickle{.bytes = 100, .every = 100ms}});
    for (int i = 0; i < 8; ++i) items.push_back(DownloadItem{.url = host.url("/slow"), .path = temp / fmt::format("objects/slow-{}", i)});
    // The lambda holds items and the fixture by reference, so both must outlive the running
    // future; the get() below sees to that.
    auto running = download_testing::start_on_runtime(
        launch::run_in_launch_preparation(std::nullopt, [&](launch::LaunchStop stop) {
            return download_assets(app, core::http::shared_http_client(), items, "assets", 4, 0.55F, 0.36F, std::move(stop));
        }));
    // Both conditions are needed: a request may have arrived before its temporary file exists, and
    // the cancel should meet four downloads that are already writing.
    ASSERT_TRUE(test::wait_until(
        [&] { return host.server().requests().size() == 4 && part_files_below(temp.path()).size() == 4; }));

    auto cancelled = download_testing::start_preparation_cancel();

    auto done = running.get();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "LAUNCH_CANCELLED");
    EXPECT_TRUE(cancelled.get());
    EXPECT_TRUE(part_files_below(temp.path()).empty());
    // The count is still 4, so the cancel neither let a waiting item start nor led to another
    // attempt.
    EXPECT_EQ(host.server().requests().size(), 4U);
}

}  // namespace
}  // namespace ruvo::versions

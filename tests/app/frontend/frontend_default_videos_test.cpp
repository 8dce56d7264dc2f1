// The Settings' default videos in headless Chromium against the real core and its downloader
// (frontend/e2e/default_videos.mjs): the video service is a trickling fake under the maker's
// name that holds its list until the page has chosen, so the chosen video must come first.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "media/video_proxy.hpp"
#include "settings/instances.hpp"
#include "settings/settings_file.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "core/read_file.hpp"

namespace ruvo::test {
namespace frontend_default_videos_detail {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds the list's answer until the scenario pulls the lever; never longer than the client's
// read time-out, so a scenario that gave up leaves no thread behind for good.
class Lever {
public:
    FakeResponse pull() {
        {
            std::lock_guard lock(mutex_);
            pulled_ = true;
        }
        changed_.notify_all();
        return {.body = "released"};
    }
    FakeResponse after_pull(std::string body) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 40s, [&] { return pulled_; });
        return {.body = std::move(body)};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pulled_ = false;
};

std::string video_bytes(char seed) {
    std::string bytes(100'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(seed + i % 31);
    return bytes;
}

TEST(FrontendDefaultVideos, TheChosenVideoIsFetchedFirstAndEveryBarRunsToComplete) {
    for (const auto* name : {"list_default_videos", "list_default_video_download_states", "prioritize_default_video_download"}) {
        if (!commands::has_bound_body(name)) GTEST_SKIP() << name << " has no body yet";
    }
    LauncherHome home;
    FakeHttpServer service{{.https = true, .hosts = {"backend.ruvo.test"}}};
    FakeHttpServer lever_server;
    Lever lever;
    const std::string manifest = R"({"videos":["Alpha.mp4","Night_Sky.mp4"]})";
    service.route("GET", "/backend/videos/manifest.json", [&](const RecordedRequest&) { return lever.after_pull(manifest); });
    service.route("GET", "/backend/videos/delete.json", {.body = R"({"videos":[]})"});
    const std::string alpha = video_bytes('a');
    const std::string night = video_bytes('n');
    const Trickle trickle{.bytes = 5'000, .every = 25ms};
    service.route("GET", "/backend/videos/Alpha.mp4", {.body = alpha, .trickle = trickle});
    service.route("GET", "/backend/videos/Night_Sky.mp4", {.body = night, .trickle = trickle});
    lever_server.route("GET", "/release", [&](const RecordedRequest&) { return lever.pull(); });
    ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        close_every_endpoint(record);
        service.apply_to(record);
        record.maker_backend = service.origin();
    }};
    const std::string release = lever_server.url("/release");
    ScopedEnv release_env{"RUVO_E2E_RELEASE", release.c_str()};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};

    // The list a run before this one cached: the page shows it while the service holds its own.
    const fs::path videos = settings::launcher_data_dir(nullptr) / "default-videos";
    fs::create_directories(videos);
    std::ofstream(videos / "manifest-cache.json") << manifest;

    RunningLauncher launcher;
    // The page plays the chosen video through the loopback proxy; started here, so that the
    // scenario knows its origin.
    const fs::path data_dir = settings::launcher_data_dir(&launcher.app());
    const auto proxy_port = media::video_proxy_port([data_dir] { return data_dir; });
    ASSERT_TRUE(proxy_port);
    const std::string proxy_origin = "http://127.0.0.1:" + std::to_string(*proxy_port);
    ScopedEnv proxy_env{"RUVO_E2E_PROXY_ORIGIN", proxy_origin.c_str()};
    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "default_videos.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    std::vector<std::string> fetched;
    for (const auto& request : service.requests()) {
        const auto path = request.path();
        // The downloader's requests; the player's, through the proxy, ask for a range.
        if (path.ends_with(".mp4") && !request.headers.get("Range")) fetched.push_back(path.substr(path.rfind('/') + 1));
    }
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched.front(), "Night_Sky.mp4") << "the chosen video is asked for before the first in the list";
    EXPECT_EQ(core::read_file_bytes(videos / "Night_Sky.mp4").value_or(""), night);
    EXPECT_EQ(core::read_file_bytes(videos / "Alpha.mp4").value_or(""), alpha);
    const auto saved = settings::load_settings(launcher.app());
    EXPECT_EQ(saved.background_default_video.value_or(""), "Night_Sky.mp4");
    for (const char* shot : {"default-videos-listed", "default-videos-complete"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_default_videos_detail
}  // namespace ruvo::test

// The folders the start-up prepares for the pages, and the downloader's one start.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "media/backgrounds.hpp"
#include "media/default_video_downloader.hpp"
#include "media/default_videos.hpp"
#include "media/playback_cache.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PreparedDirs : public test::TempDirTest {
protected:
    test::RecordingAppHandle app;
    fs::path data() const { return temp / "game" / "ruvo"; }
};

TEST_F(PreparedDirs, BackgroundsFolderIsMadeWithItsParentsAndAllowedWhole) {
    ASSERT_TRUE(prepare_backgrounds_dir(app, data()));
    EXPECT_TRUE(fs::is_directory(data() / "backgrounds"));
    const std::vector<std::pair<fs::path, bool>> expected{{data() / "backgrounds", true}};
    EXPECT_EQ(app.allowed_paths(), expected);
}

TEST_F(PreparedDirs, DefaultVideosFolderAllowsItselfAndEachFileButNoLink) {
    const fs::path videos = data() / "default-videos";
    temp.write("game/ruvo/default-videos/Galaxy.mp4", "video");
    temp.write("game/ruvo/default-videos/delete-cache.json", "{}");
    fs::create_directories(videos / "partial");
    temp.write("accounts.json", "secret");
    fs::create_symlink(temp / "accounts.json", videos / "Leak.mp4");

    ASSERT_TRUE(prepare_default_videos_dir(app, data()));
    auto allowed = app.allowed_paths();
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(allowed.front(), std::make_pair(videos, true));
    std::sort(allowed.begin() + 1, allowed.end());
    const std::vector<std::pair<fs::path, bool>> files{{videos / "Galaxy.mp4", false},
                                                       {videos / "delete-cache.json", false}};
    EXPECT_EQ(std::vector(allowed.begin() + 1, allowed.end()), files);
}

TEST_F(PreparedDirs, FoldersThatCannotBeMadeFailWithTheSystemText) {
    temp.write("game/ruvo", "a file where the folder belongs");
    for (const auto& prepared : {prepare_backgrounds_dir(app, data()), prepare_default_videos_dir(app, data())}) {
        ASSERT_FALSE(prepared);
        EXPECT_NE(prepared.error().find("(os error"), std::string::npos) << prepared.error();
    }
    EXPECT_TRUE(app.allowed_paths().empty());
}

TEST_F(PreparedDirs, PlaybackCacheIsOnlyNamed) {
    EXPECT_EQ(playback_cache_dir(data()), data() / "video-playback-cache");
    EXPECT_FALSE(fs::exists(data()));
}

TEST(DefaultVideoDownloader, StartsOnceWhenManyRaceForIt) {
    static test::RecordingAppHandle app;  // the task may outlive the test case
    std::atomic<int> started{0};
    std::vector<std::jthread> racers;
    for (int i = 0; i < 8; ++i) {
        racers.emplace_back([&] {
            if (start_default_video_downloader(app)) ++started;
        });
    }
    racers.clear();
    EXPECT_EQ(started.load(), 1);
    EXPECT_FALSE(start_default_video_downloader(app));
    EXPECT_TRUE(DEFAULT_VIDEO_DOWNLOADER_STARTED.load());
    EXPECT_TRUE(core::wait_for_runtime_idle(30s));
}

}  // namespace
}  // namespace ruvo::media

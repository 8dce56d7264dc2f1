// The folders the start-up prepares for the pages.
#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "media/backgrounds.hpp"
#include "media/default_videos.hpp"
#include "media/playback_cache.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks the folders made at start-up and the paths the application is then told to allow. The
// tests call the prepare functions on a data folder inside a temporary one and read the allowed
// paths back from the recording handle, each with a flag that is true for a folder and false for a
// single file. The playback cache differs: asking for it gives a path and makes nothing.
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

// Leak.mp4 has a video's name but links to a file outside the folder, so it must not be allowed;
// the subfolder gets no entry of its own either.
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
    // A folder is listed in no fixed order, so the files are sorted before comparing. The first
    // entry is left out because the folder itself must come first.
    std::sort(allowed.begin() + 1, allowed.end());
    const std::vector<std::pair<fs::path, bool>> files{{videos / "Galaxy.mp4", false},
                                                       {videos / "delete-cache.json", false}};
    EXPECT_EQ(std::vector(allowed.begin() + 1, allowed.end()), files);
}

TEST_F(PreparedDirs, FoldersThatCannotBeMadeFailWithTheSystemText) {
    // A plain file stands where a parent folder is needed, so no folder can be made below it.
    temp.write("game/ruvo", "a file where the folder belongs");
    for (const auto& prepared : {prepare_backgrounds_dir(app, data()), prepare_default_videos_dir(app, data())}) {
        ASSERT_FALSE(prepared);
        EXPECT_NE(prepared.error().find("(os error"), std::string::npos) << prepared.error();
    }
    EXPECT_TRUE(app.allowed_paths().empty());
}

TEST_F(PreparedDirs, PlaybackCacheIsOnlyNamed) {
    EXPECT_EQ(playback_cache_dir(data()), data() / "video-playback-cache");
    // Nothing in this test made the data folder, so its absence shows that naming the cache
    // touches no disk.
    EXPECT_FALSE(fs::exists(data()));
}

}  // namespace
}  // namespace ruvo::media

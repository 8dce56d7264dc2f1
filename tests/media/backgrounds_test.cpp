// The backgrounds folder listing and the default-video look-up that the settings rely on.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "media/backgrounds.hpp"
#include "media/default_videos.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Shared setup for the listing and look-up tests. Both work on the same temporary launcher folder,
// and the listing records the paths it opens in `app`.
class Backgrounds : public test::TempDirTest {
protected:
    test::RecordingAppHandle app;
    fs::path folder() const { return temp / "backgrounds"; }
};

TEST_F(Backgrounds, ListsImagesAndVideosNewestFirstAndOpensThem) {
    temp.write("backgrounds/old.PNG", "png");
    temp.write("backgrounds/new.webm", "video");
    temp.write("backgrounds/notes.txt", "text");
    temp.write("backgrounds/noext", "x");
    // A directory and a symbolic link with image extensions: neither is a regular file of the
    // folder, so neither may be listed.
    fs::create_directories(folder() / "sub.png");
    fs::create_symlink(temp / "elsewhere.jpg", folder() / "link.jpg");
    temp.write("elsewhere.jpg", "jpg");
    // Sets the age apart by an hour, as files written in quick succession could carry equal times
    // and leave the order open.
    fs::last_write_time(folder() / "old.PNG", fs::last_write_time(folder() / "new.webm") - 1h);

    auto listed = list_background_files(app, temp.path());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0], (BackgroundFile{(folder() / "new.webm").string(), "video", "new.webm"}));
    EXPECT_EQ((*listed)[1], (BackgroundFile{(folder() / "old.PNG").string(), "image", "old.PNG"}));
    const auto allowed = app.allowed_paths();
    // The folder itself comes first, then one entry for each of the two listed files.
    ASSERT_EQ(allowed.size(), 3u);
    EXPECT_EQ(allowed[0], std::make_pair(folder(), true));
}

TEST_F(Backgrounds, CreatesAMissingFolderAndFailsWhereItCannot) {
    auto empty = list_background_files(app, temp / "fresh");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(fs::is_directory(temp / "fresh" / "backgrounds"));

    // A plain file sits where the folder should be, so it cannot be created.
    temp.write("blocked/backgrounds", "a file");
    auto blocked = list_background_files(app, temp / "blocked");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find("(os error"), std::string::npos);
}

TEST_F(Backgrounds, FindsDownloadedDefaultVideosThatAreNotWithdrawn) {
    temp.write("default-videos/Galaxy.mp4", "video");
    temp.write("default-videos/Empty.mp4", "");
    temp.write("default-videos/Gone.mp4", "video");
    // "gone.MP4" withdraws "Gone.mp4", so withdrawn names are compared without case. The unusable
    // second entry must not spoil the rest of the list.
    temp.write("default-videos/delete-cache.json", R"({"videos":["gone.MP4","bad name?.mp4"],"remote_base":null})");
    // Blanks around a name are trimmed, but its case must match the file. An empty file does not
    // count as downloaded, and names with a path separator or a drive are refused before they
    // could reach outside the folder.
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {" Galaxy.mp4 ", true}, {"Galaxy.mp4", true}, {"galaxy.mp4", false}, {"Empty.mp4", false},
        {"Gone.mp4", false},    {"", false},          {"../Galaxy.mp4", false}, {"C:Galaxy.mp4", false},
        {"a\\b.mp4", false},
    };
    for (const auto& c : cases) {
        const auto found = default_video_file_path(app, temp.path(), c.name);
        EXPECT_EQ(found.has_value(), c.found) << c.name;
        if (found) {
            EXPECT_EQ(*found, temp / "default-videos" / "Galaxy.mp4");
        }
    }
}

// A broken list counts as an empty one, so videos already downloaded stay usable.
TEST_F(Backgrounds, AnUnreadableWithdrawnListWithdrawsNothing) {
    temp.write("default-videos/Galaxy.mp4", "video");
    temp.write("default-videos/delete-cache.json", "{broken");
    EXPECT_TRUE(default_video_file_path(app, temp.path(), "Galaxy.mp4"));
}

TEST(DefaultVideoNames, AcceptOnlySafeVideoFileNames) {
    for (const char* yes : {"Galaxy.mp4", "a.MOV", "b.mkv", "c.WebM"}) EXPECT_TRUE(is_default_video_name(yes)) << yes;
    // Refused are a leading dot, an extension that is no video, a missing one, a separator, an
    // empty name and a reserved character.
    for (const char* no : {".hidden.mp4", "a.png", "noext", "a/b.mp4", "", "bad:.mp4"}) {
        EXPECT_FALSE(is_default_video_name(no)) << no;
    }
}

}  // namespace
}  // namespace ruvo::media

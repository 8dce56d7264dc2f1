// The default video list, its download states and the order in which missing videos are fetched.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/utf8.hpp"
#include "media/default_video_entries.hpp"
#include "media/download_queue.hpp"
#include "media/download_state.hpp"
#include "video_folder_fixture.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;
using testing::VideoFolders;

// Only the text after the last dot is dropped, so "my_clip.final.mov" keeps its inner dot and
// becomes "my clip.final". A dot in first place does not count as the start of an extension, which
// is why ".hidden" stays whole.
TEST(DefaultVideoLabels, StemWithUnderscoresAsSpaces) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Northern_Lights.mp4", "Northern Lights"}, {"my_clip.final.mov", "my clip.final"},
        {"Galaxy.mp4", "Galaxy"}, {"no_dot", "no dot"}, {".hidden", ".hidden"}, {"", ""}};
    for (const auto& [name, label] : cases) EXPECT_EQ(video_title_from_filename(name), label) << name;
}

TEST_F(VideoFolders, ListStartsWithAShippedDefaultAndFlagsUnlistedFilesOnlyWhileACacheExists) {
    shipped("default.MP4", "shipped");
    // The manifest leaves out the default video, yet the list opens with "Default.mp4". That
    // spelling differs from the file's "default.MP4", so the entry does not copy the name found on
    // disk.
    shipped("manifest.json", R"({"videos":["b_c.mp4","Galaxy.webm"]})");
    local("extra.mp4", "x");
    local("empty.mp4", "");
    // The local spelling differs from the manifest's "b_c.mp4". The entry keeps the manifest's
    // spelling, and the file does not show up a second time as an unlisted one.
    local("B_C.mp4", "x");
    const std::vector<DefaultVideoEntry> shipped_list{{"Default.mp4", "Default", false},
                                                      {"Galaxy.webm", "Galaxy", false},
                                                      {"b_c.mp4", "b c", false}};
    // Without a manifest cache, extra.mp4 is left out although it has content and no manifest
    // names it. Galaxy.webm stands before b_c.mp4 because galaxy names sort ahead of the alphabet.
    EXPECT_EQ(list_default_videos(app, data()), shipped_list);

    // The cache replaces the shipped manifest rather than adding to it, so Galaxy.webm drops out
    // of the second list.
    local("manifest-cache.json", R"({"videos":["b_c.mp4","gone.mp4"]})");
    // Withdrawn names match without regard to case: "GONE.mp4" removes gone.mp4, though the cache
    // lists it and its file is on disk.
    local("delete-cache.json", R"({"videos":["GONE.mp4"]})");
    local("gone.mp4", "x");
    local("Extra.mp4", "y");
    local("extra.mp4.part", "y");
    const std::vector<DefaultVideoEntry> cached_list{
        {"Default.mp4", "Default", false}, {"b_c.mp4", "b c", false}, {"Extra.mp4", "Extra", true}};
    const auto listed = list_default_videos(app, data());
    // Extra.mp4 and extra.mp4 are one name to the list; which comes first is the folder's order.
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0], cached_list[0]);
    EXPECT_EQ(listed[1], cached_list[1]);
    EXPECT_EQ(core::to_lower_ascii(listed[2].filename), "extra.mp4");
    // The flag marks a file in the folder that the cached manifest does not name. The unlisted
    // empty.mp4 gets no entry at all, and neither does the .part file.
    EXPECT_TRUE(listed[2].deleted);
}

TEST_F(VideoFolders, DownloadStatesComeFromTheFileOnlyForVideosStillToFetch) {
    local("manifest-cache.json", R"({"videos":["remote.mp4","cased.mp4","stored.mp4","shipped.mp4"]})");
    local("flagged.mp4", std::string(2000, 'x'));
    // Growing an empty file gives it a known size of 5,000,000 bytes without building the content
    // in memory.
    fs::resize_file(shipped("shipped.mp4", ""), 5'000'000);
    // Each saved entry tests another rule. The one for stored.mp4 is used as it stands,
    // "Cased.mp4" does not match the manifest's "cased.mp4" because state names are compared
    // exactly, and the failure noted for shipped.mp4 gives way to the shipped file.
    ASSERT_TRUE(save_download_states(
        videos(), {.files = {{"stored.mp4", {DownloadStatus::downloading, 1200, 9000}},
                             {"Cased.mp4", {DownloadStatus::failed, 7, 8}},
                             {"shipped.mp4", {DownloadStatus::failed, 1, std::nullopt}}}}));

    // Manifest videos come first in sorted order and the unlisted flagged.mp4 last. A video with a
    // file is complete with its size as both byte counts, while the three without one are remote
    // and take their progress from the state file, or start at pending with 0 bytes.
    const std::vector<DefaultVideoDownloadState> expected{
        {"cased.mp4", DownloadStatus::pending, 0, std::nullopt, true},
        {"remote.mp4", DownloadStatus::pending, 0, std::nullopt, true},
        {"shipped.mp4", DownloadStatus::complete, 5'000'000, 5'000'000, false},
        {"stored.mp4", DownloadStatus::downloading, 1200, 9000, true},
        {"flagged.mp4", DownloadStatus::complete, 2000, 2000, false}};
    EXPECT_EQ(list_default_video_download_states(app, data()), expected);
    // An unknown total is written as null, so the key is present in each record.
    EXPECT_EQ(json::write_record_compact(expected[1]),
              R"({"filename":"remote.mp4","status":"pending","bytes_downloaded":0,"bytes_total":null,"is_remote":true})");
    // The listing made the folder's file complete in the state file.
    EXPECT_EQ(load_download_states(videos()).files.at("flagged.mp4").status, DownloadStatus::complete);
}

TEST_F(VideoFolders, AnUnreadableStateFileListsEveryMissingVideoAsPending) {
    local("manifest-cache.json", R"({"videos":["a.mp4"]})");
    // The bad status of b.mp4 spoils the whole file, so the valid "downloading" of a.mp4 is lost
    // with it and a.mp4 falls back to pending.
    local("download-state.json", R"({"files":{"a.mp4":{"status":"downloading"},"b.mp4":{"status":"nope"}}})");
    const std::vector<DefaultVideoDownloadState> expected{{"a.mp4", DownloadStatus::pending, 0, std::nullopt, true}};
    EXPECT_EQ(list_default_video_download_states(app, data()), expected);
}

TEST_F(VideoFolders, SyncMarksNonEmptyFilesCompleteAndWritesOnlyOnAChange) {
    local("clip.mp4", std::string(10, 'x'));
    local("empty.mp4", "");
    local("clip.mp4.part", "xx");
    // The entry says 4 bytes while the file written below holds 6. An entry that is already
    // complete is not measured again, so 4 must survive the sync.
    ASSERT_TRUE(save_download_states(videos(), {.version = 2, .files = {{"old.mp4", {DownloadStatus::complete, 4, 4}}}}));
    local("old.mp4", "123456");

    sync_download_states_with_disk(data());
    const auto state = load_download_states(videos());
    EXPECT_EQ(state.version, 2U);
    // Just clip.mp4 is added to old.mp4: the empty file and the .part file get no entry.
    EXPECT_EQ(state.files.size(), 2U);
    EXPECT_EQ(state.files.at("clip.mp4"), (FileDownloadState{DownloadStatus::complete, 10, 10}));
    EXPECT_EQ(state.files.at("old.mp4"), (FileDownloadState{DownloadStatus::complete, 4, 4}));

    // The modification time shows whether the file was written again. The second sync finds
    // nothing new and must leave it alone.
    const auto written = fs::last_write_time(videos() / "download-state.json");
    sync_download_states_with_disk(data());
    EXPECT_EQ(fs::last_write_time(videos() / "download-state.json"), written);
}

class DownloadOrder : public VideoFolders {
protected:
    // Three of the four listed videos are missing. With here.mp4 on disk, the tests can also ask
    // for a video that needs no fetching.
    void SetUp() override {
        local("manifest-cache.json", R"({"videos":["b.mp4","Default.webm","c.mp4","here.mp4"]})");
        local("here.mp4", "x");
    }
    // A priority request names no folder, so it is held outside the fixture and could reach the
    // next test. Building a queue uses it up.
    void TearDown() override { static_cast<void>(build_download_queue(app, data(), std::nullopt)); }
    std::vector<std::string> queue(std::optional<std::string> chosen = std::nullopt) {
        return build_download_queue(app, data(), chosen);
    }
    using Names = std::vector<std::string>;
};

TEST_F(DownloadOrder, ChosenBackgroundElseTheDefaultStemComesFirst) {
    EXPECT_EQ(queue(), (Names{"Default.webm", "b.mp4", "c.mp4"}));
    // The chosen video moves to the front and the others keep their sorted order, so Default.webm
    // comes after b.mp4 here.
    EXPECT_EQ(queue("c.mp4"), (Names{"c.mp4", "b.mp4", "Default.webm"}));
    // The chosen name is compared exactly: "C.MP4" is not c.mp4, so the default leads, just as it
    // does for a chosen video that is already present.
    EXPECT_EQ(queue("C.MP4"), (Names{"Default.webm", "b.mp4", "c.mp4"}));
    EXPECT_EQ(queue("here.mp4"), (Names{"Default.webm", "b.mp4", "c.mp4"}));
}

TEST_F(DownloadOrder, APriorityRequestIsHonouredOnce) {
    request_video_priority("b.mp4");
    // The request outranks the chosen background, which moves to second place. The same call on
    // the next line shows that the request is gone.
    EXPECT_EQ(queue("c.mp4"), (Names{"b.mp4", "c.mp4", "Default.webm"}));
    EXPECT_EQ(queue("c.mp4"), (Names{"c.mp4", "b.mp4", "Default.webm"}));

    // A requested video need not be in the manifest; a valid video name is enough to put it in
    // front.
    request_video_priority("unlisted.mkv");
    EXPECT_EQ(queue(), (Names{"unlisted.mkv", "Default.webm", "b.mp4", "c.mp4"}));
    // Each name is refused for a different reason: here.mp4 is already present, clip.txt is no
    // video name, and gone.mp4 is on the withdrawn list in another case.
    for (const char* dropped : {"here.mp4", "clip.txt", "gone.mp4"}) {
        local("delete-cache.json", R"({"videos":["GONE.mp4"]})");
        request_video_priority(dropped);
        EXPECT_EQ(queue(), (Names{"Default.webm", "b.mp4", "c.mp4"})) << dropped;
    }
}

TEST_F(DownloadOrder, FailedVideosStayOutUntilReset) {
    update_download_state(videos(), "b.mp4", {.status = DownloadStatus::failed});
    // A request does not bring a failed video back. It is used up all the same, so b.mp4 returns
    // to its normal second place after the reset instead of leading.
    request_video_priority("b.mp4");
    EXPECT_EQ(queue(), (Names{"Default.webm", "c.mp4"}));
    // The last argument leaves names out of this one queue. With b.mp4 failed and c.mp4 left out,
    // the default alone remains, and c.mp4 is back in the next queue.
    EXPECT_EQ(build_download_queue(app, data(), std::nullopt, {"c.mp4"}), (Names{"Default.webm"}));
    reset_failed_downloads(videos());
    EXPECT_EQ(queue(), (Names{"Default.webm", "b.mp4", "c.mp4"}));
}

TEST_F(DownloadOrder, NothingToFetchWhenEveryVideoIsPresent) {
    for (const char* name : {"b.mp4", "Default.webm"}) local(name, "x");
    // A shipped copy counts as present just like a local one, so the request for c.mp4 below adds
    // nothing.
    shipped("c.mp4", "x");
    request_video_priority("c.mp4");
    EXPECT_EQ(queue(), Names{});
}

}  // namespace
}  // namespace ruvo::media

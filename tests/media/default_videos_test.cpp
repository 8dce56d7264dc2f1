// Video names, manifests, the withdrawn list, the state file and the housekeeping of the
// default videos folder.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/default_videos.hpp"
#include "media/download_state.hpp"
#include "media/playback_cache.hpp"
#include "media/video_manifest.hpp"
#include "video_folder_fixture.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;
using testing::VideoFolders;

TEST(DefaultVideoNames, AcceptOnlyPlainVideoFileNames) {
    for (const char* good : {"Clip.MOV", "b.webm", "galaxy.mp4", "x.MKV", "my clip.mp4"}) {
        EXPECT_TRUE(is_default_video_name(good)) << good;
    }
    // ".mp4" has an extension but no stem. The trailing blank in "clip.mp4 " is refused because
    // this check does not trim; functions that accept surrounding blanks have to trim before they
    // check.
    for (const char* bad : {".mp4", "clip.m4v", "clip.", "clip", "C:x.mp4", "a|b.mp4", "a/b.mp4", "", "clip.mp4 "}) {
        EXPECT_FALSE(is_default_video_name(bad)) << bad;
    }
}

TEST(DefaultVideoNames, SortGalaxyFirstThenByLowerCaseKeepingTies) {
    // Two names start with galaxy, and "galaxy" overtakes "Galaxy.webm" because the shorter
    // lower-case text sorts first. "a.mp4" and "A.mp4" are equal in lower case and keep their
    // input order, so the sort has to be stable. "a.mp4" precedes "ab.mp4" because a dot sorts
    // before letters.
    std::vector<std::string> names{"b.mp4", "Galaxy.webm", "a.mp4", "A.mp4", "ab.mp4", "galaxy"};
    sort_video_names(names);
    EXPECT_EQ(names, (std::vector<std::string>{"galaxy", "Galaxy.webm", "a.mp4", "A.mp4", "ab.mp4", "b.mp4"}));
}

TEST(VideoManifests, NormalizingDropsBadNamesSortsAndFillsTheBase) {
    // A base of blanks counts as none and is replaced by the default one.
    const auto normalized = normalize_video_manifest({.videos = {"z.mp4", "notes.txt", "Galaxy.mp4"}, .remote_base = "  "});
    EXPECT_EQ(normalized.videos, (std::vector<std::string>{"Galaxy.mp4", "z.mp4"}));
    EXPECT_EQ(normalized.remote_base, default_remote_base());
    EXPECT_TRUE(default_remote_base().ends_with("/backend/videos"));

    // All slashes at the end are cut, so a name can be joined with exactly one.
    EXPECT_EQ(manifest_remote_base({.remote_base = "https://cdn.example/v//"}), "https://cdn.example/v");
    EXPECT_EQ(manifest_remote_base({.remote_base = std::nullopt}), default_remote_base());
    // A lone slash is not treated as missing: it is trimmed to an empty base, and the default does
    // not step in.
    EXPECT_EQ(manifest_remote_base({.remote_base = "/"}), "");
}

TEST_F(VideoFolders, ManifestIsTheCacheElseTheShippedOneElseAListing) {
    local("b.mp4", "video");
    local("b.mp4.part", "vid");
    local("download-state.json", "{}");
    local("notes.txt", "x");
    shipped("a.mkv", "video");
    // With no manifest in either folder, the videos of both are listed together. The .part file,
    // the state file and the text file are passed over, and the base stays unset because loading
    // does not fill it.
    EXPECT_EQ(load_video_manifest(videos(), resource_videos_dir(app)),
              (VideoManifest{.videos = {"a.mkv", "b.mp4"}, .remote_base = std::nullopt}));

    shipped("manifest.json", R"({"videos":["s.mp4","bad.txt"]})");
    // The shipped manifest replaces the listing altogether: s.mp4 is named though no such file
    // exists, and the real a.mkv and b.mp4 are not. The bad name is dropped while loading.
    EXPECT_EQ(load_video_manifest(videos(), resource_videos_dir(app)).videos, std::vector<std::string>{"s.mp4"});

    local("manifest-cache.json", R"({"videos":["c.mp4"],"videos":["d.mp4"]})");  // a key twice: unreadable
    // An unreadable cache is treated like a missing one, so the shipped manifest answers again.
    EXPECT_EQ(load_video_manifest(videos(), resource_videos_dir(app)).videos, std::vector<std::string>{"s.mp4"});
    // A record may also be an array holding its fields in order, here the videos and then the
    // base.
    local("manifest-cache.json", R"([["c.mp4"], "https://cdn.example"])");
    EXPECT_EQ(load_video_manifest(videos(), resource_videos_dir(app)),
              (VideoManifest{.videos = {"c.mp4"}, .remote_base = "https://cdn.example"}));
}

TEST_F(VideoFolders, ManifestFileIsWrittenPrettyWithANullBase) {
    // The manifest is given no base, and the file still spells it out as null. The text is
    // compared whole, so its two-space indent and the lack of a final newline are fixed too.
    ASSERT_TRUE(save_video_manifest_file(videos(), "delete-cache.json", {.videos = {"a.mp4"}}));
    EXPECT_EQ(test::TempDir::read(videos() / "delete-cache.json"),
              "{\n  \"videos\": [\n    \"a.mp4\"\n  ],\n  \"remote_base\": null\n}");
}

TEST_F(VideoFolders, RemoteAddressesAreEncodedAndChecked) {
    local("delete-cache.json", R"({"videos":["gone.mp4"]})");
    local("manifest-cache.json", R"({"videos":["a.mp4"],"remote_base":"https://cdn.example/v/"})");
    // The blanks around the name are trimmed, the inner one becomes %20, and the slash at the end
    // of the base is not doubled.
    EXPECT_EQ(remote_video_url(data(), " my clip.mp4 ").value(), "https://cdn.example/v/my%20clip.mp4");
    // The letter takes two bytes in UTF-8, and each byte is encoded on its own.
    EXPECT_EQ(remote_video_url(data(), "\xC3\xA4.mp4").value(), "https://cdn.example/v/%C3%A4.mp4");
    // Two dots in a row are refused anywhere in the name, even in "a..b.mp4", which has a stem and
    // a known extension.
    for (const char* bad : {"a..b.mp4", "x/y.mp4", "x\\y.mp4", "", "  ", "clip.txt"}) {
        EXPECT_EQ(remote_video_url(data(), bad).error(), "Invalid video filename") << bad;
    }
    // The message repeats the caller's spelling after trimming, not the "gone.mp4" of the
    // withdrawn list.
    EXPECT_EQ(remote_video_url(data(), " GONE.mp4").error(), "Video removed: GONE.mp4");

    fs::remove(videos() / "manifest-cache.json");
    EXPECT_EQ(remote_video_url(data(), "a.mp4").value(), default_remote_base() + "/a.mp4");
}

TEST_F(VideoFolders, StateFileReadsItsDefaultsAndRefusesAnUnknownStatusWhole) {
    // Each entry leaves out different fields: a missing status reads as pending, and a.mp4 has no
    // total.
    local("download-state.json",
          R"({"version":3,"files":{"a.mp4":{"bytes_downloaded":5},"b.mp4":{"status":"downloading","bytes_total":9}}})");
    const auto state = load_download_states(videos());
    EXPECT_EQ(state.version, 3U);
    EXPECT_EQ(state.files.at("a.mp4"), (FileDownloadState{.status = DownloadStatus::pending, .bytes_downloaded = 5}));
    EXPECT_EQ(state.files.at("b.mp4").bytes_total, 9U);

    ASSERT_TRUE(save_download_states(videos(), {.files = {{"a.mp4", {.bytes_downloaded = 5}}}}));
    EXPECT_EQ(state_text(),
              "{\n  \"version\": 0,\n  \"files\": {\n    \"a.mp4\": {\n      \"status\": \"pending\",\n"
              "      \"bytes_downloaded\": 5,\n      \"bytes_total\": null\n    }\n  }\n}");

    // One unknown status makes the whole file unreadable, so the valid entry for b.mp4 is lost and
    // the result equals a fresh, empty state.
    local("download-state.json", R"({"files":{"a.mp4":{"status":"paused"},"b.mp4":{"status":"complete"}}})");
    EXPECT_EQ(load_download_states(videos()), DownloadStateFile{});
}

// Each update reads the file, changes one entry and writes all of it back. Eight threads with ten
// names each must leave 80 entries; without mutual exclusion, one writer would overwrite another's
// addition with an older copy.
TEST_F(VideoFolders, OverlappingStateUpdatesKeepEveryEntry) {
    std::vector<std::jthread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([this, i] {
            for (int round = 0; round < 10; ++round) {
                update_download_state(videos(), "v" + std::to_string(i) + "_" + std::to_string(round) + ".mp4",
                                      {.status = DownloadStatus::failed});
            }
        });
    }
    // Destroying a jthread joins it, so all updates are finished before the file is read.
    writers.clear();
    EXPECT_EQ(load_download_states(videos()).files.size(), 80U);
    reset_failed_downloads(videos());
    for (const auto& [name, entry] : load_download_states(videos()).files) {
        EXPECT_EQ(entry.status, DownloadStatus::pending) << name;
    }
    // No helper file from the many writes may stay behind in the folder.
    EXPECT_EQ(test::names_in(videos()), std::vector<std::string>{"download-state.json"});
}

TEST_F(VideoFolders, PlayableFileIsTheLocalOneElseTheShippedOneUnlessWithdrawn) {
    local("zero.mp4", "");
    shipped("Zero.MP4", "shipped");
    local("clip.mp4", "local");
    shipped("clip.mp4", "shipped");
    EXPECT_EQ(default_video_file_path(app, data(), " clip.mp4 "), videos() / "clip.mp4");
    // An empty local file does not count, so the shipped one is played. It is found without regard
    // to case, and the path keeps the spelling on disk.
    EXPECT_EQ(default_video_file_path(app, data(), "zero.mp4"), temp / "app/videos/Zero.MP4");
    EXPECT_EQ(find_resource_video(app, "ZERO.mp4"), temp / "app/videos/Zero.MP4");
    // This check looks at the local folder alone, so the shipped copy does not help; the next one
    // accepts either copy.
    EXPECT_FALSE(complete_local_video(data(), "zero.mp4"));
    EXPECT_FALSE(default_video_needs_download(app, data(), "zero.mp4"));
    EXPECT_TRUE(default_video_needs_download(app, data(), "other.mp4"));
    EXPECT_FALSE(default_video_file_path(app, data(), "../clip.mp4"));

    // Withdrawal hides the local and the shipped copy alike. The video is not reported as needing
    // a download either, or it would be fetched again.
    local("delete-cache.json", R"({"videos":["CLIP.mp4"]})");
    EXPECT_FALSE(default_video_file_path(app, data(), "clip.mp4"));
    EXPECT_FALSE(default_video_needs_download(app, data(), "clip.mp4"));
}

TEST(PlaybackCacheKeys, StemSizeAndTimeWithOddCharactersReplaced) {
    test::TempDir temp;
    const auto file = temp.write("My clip.\xC3\xA4.webm", "");
    // The size is set before the time, because resizing a file also updates its modification time.
    fs::resize_file(file, 1048576);
    // The first value is the access time and the second the modification time, both one day after
    // the epoch.
    const timespec times[2] = {{86400, 0}, {86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // Three underscores follow "My_clip": one for the dot, one for the two-byte letter as a whole,
    // and one that separates the stem from the size.
    EXPECT_EQ(playback_cache_key(file), "My_clip___1048576_86400");
    EXPECT_FALSE(playback_cache_key(temp / "missing.mp4"));
}

TEST_F(VideoFolders, RemovingAVideoTakesItsFilesCopiesAndExactStateEntryButNotTheShippedCopy) {
    const auto video = local("clip.mp4", "local");
    local("CLIP.MP4.part", "par");
    local("clip.MP4.part.validator", "\"v1\"");
    // This name merely resembles a leftover download. Removal takes the exact .part and
    // .part.validator endings, in any case, and must leave this file.
    local("clip.mp4.partial", "x");
    const auto copy = shipped("clip.mp4", "shipped");
    // Both keys are taken while the files exist, since they are made from size and time. The
    // contents have 5 and 7 bytes, so the keys differ even when both files are written in the same
    // second.
    const auto video_key = playback_cache_key(video).value();
    const auto copy_key = playback_cache_key(copy).value();
    ASSERT_NE(video_key, copy_key);
    for (const auto& name : {video_key + "_poster256.jpg", video_key + "_1280.mp4", copy_key + "_720.mp4",
                             std::string("other_1_2_poster256.jpg")}) {
        temp.write("game/ruvo/video-playback-cache/" + name, "c");
    }
    // Two entries that differ just in case: the file is matched loosely, but the state entry must
    // match the given name exactly.
    ASSERT_TRUE(save_download_states(videos(), {.files = {{"clip.mp4", {}}, {"Clip.mp4", {}}}}));

    EXPECT_TRUE(remove_default_video(app, data(), "Clip.mp4"));
    EXPECT_EQ(test::names_in(videos()), (std::vector<std::string>{"clip.mp4.partial", "download-state.json"}));
    EXPECT_TRUE(fs::exists(copy));
    // Cached posters and proxies of the shipped copy go as well, although the copy itself stays.
    EXPECT_EQ(test::names_in(data() / "video-playback-cache"), std::vector<std::string>{"other_1_2_poster256.jpg"});
    EXPECT_EQ(load_download_states(videos()).files.count("clip.mp4"), 1U);
    EXPECT_EQ(load_download_states(videos()).files.count("Clip.mp4"), 0U);

    // Nothing is left under this name, and the shipped copy does not count as something removed.
    // The exact name "clip.mp4" still has a state entry, and dropping that alone makes the next
    // call return true.
    EXPECT_FALSE(remove_default_video(app, data(), "Clip.mp4"));
    EXPECT_TRUE(remove_default_video(app, data(), "clip.mp4"));
}

TEST_F(VideoFolders, ApplyingTheWithdrawnListRemovesEachNamedVideo) {
    local("a.mp4", "a");
    local("b.mp4", "b");
    // Without a withdrawn list nothing is removed and the result is false.
    EXPECT_FALSE(apply_deleted_videos(app, data()));
    // "A.MP4" has to find a.mp4, while "notes.txt" is no video name. The list file itself stays in
    // place afterwards.
    local("delete-cache.json", R"({"videos":["A.MP4","notes.txt"]})");
    EXPECT_TRUE(apply_deleted_videos(app, data()));
    EXPECT_EQ(test::names_in(videos()), (std::vector<std::string>{"b.mp4", "delete-cache.json"}));
}

}  // namespace
}  // namespace ruvo::media

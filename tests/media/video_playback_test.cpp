// What the pages play for a local video: the file itself, an existing proxy, or a proxy made
// by the system's ffmpeg in the background.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "media/playback_cache.hpp"
#include "media/video_playback.hpp"
#include "media/video_posters.hpp"
#include "playback_fixture.hpp"

namespace ruvo::media::playback_test {
namespace {

class VideoPlayback : public PlaybackTest {
protected:
    // Builds the path as the cache names it, the video's key, an underscore and the width, so
    // <key>_1280.mp4 by default. The key is taken at the moment of the call.
    fs::path proxy_of(const fs::path& video, int width = 1280) const {
        return playback_cache_dir(temp.path()) / (*playback_cache_key(video) + "_" + std::to_string(width) + ".mp4");
    }
    // Grows a clip to exactly `bytes` with zeros after its last box, which players skip.
    static void pad_to(const fs::path& file, std::uintmax_t bytes) { fs::resize_file(file, bytes); }

    // An MP4 can start playing before it is read whole only if its index, the moov box, comes
    // before the media data in mdat. The names are searched as plain bytes, and the first hit of
    // each counts.
    bool moov_before_mdat(const fs::path& mp4) const {
        const std::string bytes = test::TempDir::read(mp4);
        const auto moov = bytes.find("moov");
        const auto mdat = bytes.find("mdat");
        return moov != std::string::npos && mdat != std::string::npos && moov < mdat;
    }
};

// The size limit is 8 * 1024 * 1024 = 8388608 bytes: a file of exactly that plays directly, one
// byte more needs a proxy. wide.mp4 fails by its 1920x1080 picture, while 720x1280 passes, so the
// longer side may be either one.
TEST_F(VideoPlayback, SmallVideosPlayDirectlyAndLargeOnesGetAProxy) {
    const struct {
        const char* name;
        const char* size;
        std::uintmax_t bytes;  // 0: as made
        bool direct;
    } cases[] = {
        {"at-limit.mp4", "1280x720", 8'388'608, true},
        {"over-limit.mp4", "1280x720", 8'388'609, false},
        {"portrait.mp4", "720x1280", 5'000'000, true},
        {"wide.mp4", "1920x1080", 0, false},
    };
    for (const auto& c : cases) {
        const fs::path video = clip(std::string("backgrounds/") + c.name, c.size);
        // Zero leaves the clip as ffmpeg made it. For the others the clip must start out smaller
        // than the target, as resizing would otherwise cut it.
        if (c.bytes != 0) pad_to(video, c.bytes);
        auto source = resolve_playback_video_src(context(), video.string(), std::nullopt);
        ASSERT_TRUE(source) << source.error();
        if (c.direct) {
            EXPECT_EQ(*source, (PlaybackVideoSource{video.string(), false, false, std::nullopt, false})) << c.name;
        } else {
            // An empty source with the pending flag set tells the page to wait for the event.
            EXPECT_EQ(*source, (PlaybackVideoSource{"", false, true, std::nullopt, false})) << c.name;
        }
    }
    // Two of the four cases need a proxy, over-limit.mp4 and wide.mp4, so two events end the wait.
    ASSERT_TRUE(test::wait_until([&] { return events_named("video-playback:proxy-ready").size() == 2; }));
    const fs::path wide = temp / "backgrounds" / "wide.mp4";
    // 1920x1080 scaled to a width of 1280 is two thirds, which gives a height of 720.
    EXPECT_EQ(probed_stream(proxy_of(wide)), "1280x720 h264 yuv420p");
    EXPECT_TRUE(moov_before_mdat(proxy_of(wide)));
    EXPECT_FALSE(fs::exists(temporary_output_path(proxy_of(wide))));

    // Once made, the proxy is what plays, and its poster came with it.
    ASSERT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    // The wait above lets the rest of the background work end, the poster included, so this answer
    // can name both files.
    auto again = resolve_playback_video_src(context(), wide.string(), true);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, (PlaybackVideoSource{proxy_of(wide).string(), true, false,
                                           video_poster_path(temp.path(), wide)->string(), false}));
}

TEST_F(VideoPlayback, WithoutFfprobeBesideFfmpegEvenASmallVideoWaitsForAProxy) {
    const fs::path video = clip("backgrounds/small.mp4", "64x64");
    put_first("exec '" + system_tool("ffmpeg") + "' \"$@\"");
    auto source = resolve_playback_video_src(context(), video.string(), true);
    ASSERT_TRUE(source) << source.error();
    EXPECT_TRUE(source->proxy_pending);
    ASSERT_TRUE(test::wait_until([&] { return !events_named("video-playback:proxy-ready").empty(); }));
}

TEST_F(VideoPlayback, TwoResolutionsOfOneLargeVideoMakeOneJobAndOneEvent) {
    // A small clip that the stand-in ffprobe reports as large, so that making it and its proxy
    // stays light on a busy machine; a clip that could not be made ends the test here.
    const fs::path video = clip("default-videos/Galaxy.mp4", "320x180");
    ASSERT_TRUE(fs::is_regular_file(video));
    put_first(holding_ffmpeg(), "echo 1920x1080");
    for (int i = 0; i < 2; ++i) {
        auto source = resolve_playback_video_src(context(), video.string(), std::nullopt);
        ASSERT_TRUE(source) << source.error();
        EXPECT_TRUE(source->proxy_pending);
        // The first pass waits here until the job has really started. A second job that starts
        // later would show in the count of runs at the end.
        ASSERT_TRUE(test::wait_until([&] { return runs() == 1; }));
    }
    release();
    ASSERT_TRUE(test::wait_until([&] { return !events_named("video-playback:proxy-ready").empty(); }));
    // Events are counted only once the runtime is idle, since a second one could otherwise still
    // arrive after the count.
    ASSERT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    const auto events = events_named("video-playback:proxy-ready");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(events[0].payload_json),
              (nlohmann::json{{"source", video.string()}, {"proxy", proxy_of(video).string()}}));
    EXPECT_EQ(runs(), 2);  // the proxy, then its poster
}

// Here a missing file and a folder get the same answer, unlike pictures. Spaces around the path
// and an ending in capitals are accepted, and a video in the cache folder may be played as well.
TEST_F(VideoPlayback, PathsOutsideTheFoldersOrOfOtherTypesAreRefused) {
    const fs::path small = clip("backgrounds/small.MP4", "64x64");
    fs::create_directories(temp / "backgrounds" / "folder.mp4");
    const struct {
        std::string path;
        const char* error;  // nullptr: plays
    } cases[] = {
        {"  " + small.string() + "\t", nullptr},
        {clip("video-playback-cache/copy.webm", "64x64", {"-c:v", "libvpx-vp9"}).string(), nullptr},
        {(temp / "backgrounds" / "folder.mp4").string(), "Video file not found"},
        {(temp / "backgrounds" / "gone.mp4").string(), "Video file not found"},
        {temp.write("backgrounds/clip.avi", "x").string(), "Unsupported video type"},
        {temp.write("backgrounds/noext", "x").string(), "Unsupported video type"},
        {clip("elsewhere/clip.mp4", "64x64").string(), "Invalid video path"},
    };
    for (const auto& c : cases) {
        auto source = resolve_playback_video_src(context(), c.path, true);
        if (c.error) {
            ASSERT_FALSE(source) << c.path;
            EXPECT_EQ(source.error(), c.error) << c.path;
        } else {
            ASSERT_TRUE(source) << c.path << ": " << source.error();
            EXPECT_FALSE(source->src.empty()) << c.path;
        }
    }
}

// The clip is too large to play directly, but the last argument forbids making a proxy. The page
// gets no source and no promise of one, just the poster that is already there.
TEST_F(VideoPlayback, WithoutProxyPreparationOnlyThePosterIsAnswered) {
    const fs::path video = clip("backgrounds/wide.mp4", "1920x1080");
    const fs::path poster = *video_poster_path(temp.path(), video);
    // Plain text will do as a poster, because the answer depends on the file being there and not
    // on its content.
    temp.write(fs::relative(poster, temp.path()).string(), "jpeg");
    auto source = resolve_playback_video_src(context(), video.string(), false);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(*source, (PlaybackVideoSource{"", false, false, poster.string(), false}));
    // A job started by mistake would have ended by now, so a missing proxy means that none was
    // started.
    ASSERT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    EXPECT_FALSE(fs::exists(proxy_of(video)));
}

TEST_F(VideoPlayback, AnExistingProxyOfAnyKnownWidthPlaysAndAnEmptyOneIsMadeAgain) {
    const fs::path video = clip("backgrounds/wide.mp4", "1920x1080");
    // This text is no video, yet it is answered as the proxy: an existing file with content is
    // taken as it is.
    temp.write(fs::relative(proxy_of(video, 720), temp.path()).string(), "old proxy");
    auto old = resolve_playback_video_src(context(), video.string(), true);
    ASSERT_TRUE(old) << old.error();
    EXPECT_EQ(old->src, proxy_of(video, 720).string());
    EXPECT_TRUE(old->is_proxy);

    // The 720 proxy has to go first, or it would be answered again and the empty one never come
    // into play.
    fs::remove(proxy_of(video, 720));
    temp.write(fs::relative(proxy_of(video), temp.path()).string(), "");
    auto fresh = resolve_playback_video_src(context(), video.string(), true);
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_TRUE(fresh->proxy_pending);
    ASSERT_TRUE(test::wait_until([&] { return !events_named("video-playback:proxy-ready").empty(); }));
    EXPECT_GT(fs::file_size(proxy_of(video)), 0u);
}

TEST_F(VideoPlayback, AFailedProxyLeavesNothingAndTellsNothing) {
    const fs::path video = clip("backgrounds/wide.mp4", "1920x1080");
    const struct {
        // The second script loops to its last argument, the output, strips a leading "file:" and
        // creates an empty file there. It ends with success, so only the size of the output shows
        // the failure.
        const char* fake;
        const char* error;
    } cases[] = {
        {"exit 1", "ffmpeg exited with exit code: 1"},
        {"for last; do :; done; : > \"${last#file:}\"", "ffmpeg produced an empty proxy"},
    };
    for (const auto& c : cases) {
        put_first(c.fake);
        // Run directly and awaited, because a page's request does not carry the error back.
        auto made = awaited(run_proxy_transcode(tools(), video, proxy_of(video)));
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), c.error);
        EXPECT_FALSE(fs::exists(proxy_of(video)));
        EXPECT_FALSE(fs::exists(temporary_output_path(proxy_of(video))));
    }
    ::testing::internal::CaptureStderr();
    auto pending = resolve_playback_video_src(context(), video.string(), true);
    // The message comes from the background job, so the capture must stay open until the runtime
    // is idle.
    ASSERT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(pending) << pending.error();
    EXPECT_TRUE(pending->proxy_pending);
    EXPECT_NE(err.find("[VideoPlayback] Proxy failed for " + video.string() + ": ffmpeg produced an empty proxy"),
              std::string::npos)
        << err;
    EXPECT_TRUE(events_named("video-playback:proxy-ready").empty());
}

// The finder given here never finds tools. The 64x64 clip would play directly if it could be
// probed; now it stays pending, and no event follows.
TEST_F(VideoPlayback, WithoutFfmpegEveryVideoWaitsForAProxyThatNeverComes) {
    FfmpegTools missing([] { return std::optional<desktop::VideoTools>(); });
    const fs::path video = clip("backgrounds/small.mp4", "64x64");
    const PlaybackContext without{app, temp.path(), missing};
    EXPECT_EQ(resolve_local_video_playback(without, video, true),
              (PlaybackVideoSource{"", false, true, std::nullopt, false}));
    ASSERT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    EXPECT_TRUE(events_named("video-playback:proxy-ready").empty());
    // Failures of the resolution itself are the same pending answer.
    EXPECT_EQ(resolve_local_video_playback(without, temp / "gone.mp4", true),
              (PlaybackVideoSource{"", false, true, std::nullopt, false}));
}

// White space around the text and a plus sign are accepted, a space inside is not. 4294967296 is
// 2^32, one more than 32 bits can hold, and must be refused rather than wrap round to 0.
TEST(ParseProbedSize, Table) {
    using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    const struct {
        const char* output;
        Size size;
    } cases[] = {
        {"1920x1080\n", std::pair{1920u, 1080u}},
        {" +640x+360 ", std::pair{640u, 360u}},
        {"", std::nullopt},
        {"1920x1080x1", std::nullopt},
        {"1920 x1080", std::nullopt},
        {"-1x5", std::nullopt},
        {"4294967296x5", std::nullopt},
        {"1920x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_probed_size(c.output), c.size) << c.output;
}

// Only what follows the last dot counts, so a.avi.mp4 passes and a.mp4.txt does not. A bare "mp4"
// has no ending at all.
TEST(SupportedVideoFile, ByTheLastExtensionInAnyCase) {
    for (const char* accepted : {"a.mp4", "a.MOV", "a.mkv", "a.M4v", "a.webm", "a.avi.mp4"}) {
        EXPECT_TRUE(is_supported_video_file(accepted)) << accepted;
    }
    for (const char* refused : {"a.avi", "mp4", "a.mp4.txt", "a.", "a.mp\xFF"}) {
        EXPECT_FALSE(is_supported_video_file(refused)) << refused;
    }
}

}  // namespace
}  // namespace ruvo::media::playback_test

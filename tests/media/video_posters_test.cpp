// Poster frames made by the system's ffmpeg, the run rules they share with proxies, and the
// default videos' previews.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/image_file.hpp"
#include "media/default_videos.hpp"
#include "media/playback_cache.hpp"
#include "media/video_posters.hpp"
#include "playback_fixture.hpp"

namespace ruvo::media::playback_test {
namespace {

class VideoPosters : public PlaybackTest {
protected:
    fs::path backgrounds() const { return temp / "backgrounds"; }
    // A failed decode gives 0x0, which then fails the caller's size checks too instead of reading
    // a missing image.
    std::pair<std::uint32_t, std::uint32_t> size_of(const fs::path& jpeg) const {
        auto image = desktop::decode_image_file(jpeg, desktop::ImageFormat::jpeg);
        EXPECT_TRUE(image) << jpeg << ": " << (image ? "" : image.error());
        return image ? std::pair{image->width, image->height} : std::pair{0u, 0u};
    }
};

// A wider video is scaled to 256 and a narrower one keeps its size: 1000x330 gives 330 * 256 /
// 1000 = 84.48, which must become an even number near 84.
TEST_F(VideoPosters, APosterIsAtMost256WideWithAnEvenHeight) {
    const struct {
        const char* size;
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {{"1920x1080", 256, 144}, {"200x150", 200, 150}, {"1000x330", 256, 84}};
    for (const auto& c : cases) {
        const fs::path video = clip(std::string("backgrounds/clip-") + c.size + ".mp4", c.size);
        auto poster = awaited(ensure_background_video_poster(context(), "  " + video.string() + " "));
        ASSERT_TRUE(poster) << poster.error();
        // The result has two layers: the outer one fails with an error text, the inner one is
        // empty when there is no poster to give. This is why the path is read with two stars.
        ASSERT_TRUE(poster->has_value()) << c.size;
        EXPECT_EQ(fs::path(**poster), *video_poster_path(temp.path(), video));
        EXPECT_TRUE((**poster).ends_with("_poster256.jpg"));
        const auto [width, height] = size_of(**poster);
        EXPECT_EQ(width, c.width) << c.size;
        EXPECT_EQ(height % 2, 0u) << c.size;
        // Rounding to an even height can land on either neighbour, so a difference of 2 is let
        // through; the width must match exactly.
        EXPECT_NEAR(height, c.height, 2) << c.size;
        EXPECT_FALSE(fs::exists(temporary_output_path(**poster)));
    }
}

TEST_F(VideoPosters, AnEmptyPosterIsMadeAgainAndARewrittenVideoGetsANewOne) {
    const fs::path video = clip("backgrounds/clip.mp4", "320x240");
    const fs::path poster = *video_poster_path(temp.path(), video);
    // An empty file at the poster's place must count as no poster, or the page would be given a
    // blank picture for good.
    temp.write(fs::relative(poster, temp.path()).string(), "");
    ASSERT_TRUE(awaited(ensure_background_video_poster(context(), video.string())).value());
    EXPECT_GT(fs::file_size(poster), 0u);

    clip("backgrounds/clip.mp4", "160x120");
    // The time is moved by an hour so that it differs from the first clip's even if both were
    // written in quick succession.
    fs::last_write_time(video, fs::last_write_time(video) + std::chrono::hours(1));
    auto again = awaited(ensure_background_video_poster(context(), video.string()));
    ASSERT_TRUE(again && again->has_value());
    EXPECT_NE(fs::path(**again), poster);
    // A width of 160 shows that the frame came from the new clip, since the first one was 320
    // wide.
    EXPECT_EQ(size_of(**again).first, 160u);
    EXPECT_TRUE(fs::exists(poster));
}

TEST_F(VideoPosters, PosterCommandsRefuseWhatIsNoVideoOfTheirs) {
    const fs::path outside = clip("elsewhere/clip.mp4", "64x64");
    fs::create_directories(backgrounds() / "folder.mp4");
    for (const fs::path& refused : {outside, backgrounds() / "folder.mp4", backgrounds() / "gone.mp4"}) {
        auto poster = awaited(ensure_background_video_poster(context(), refused.string()));
        ASSERT_FALSE(poster) << refused;
        EXPECT_EQ(poster.error(), "Unknown background file.");
    }

    // From here on each start of ffmpeg would leave a line in the log, so the 0 at the end shows
    // that all these requests are settled before a tool runs.
    put_first(holding_ffmpeg());
    // Both kinds of slash are refused, so a name cannot lead out of the default videos folder. A
    // name of spaces is empty once trimmed.
    for (const char* name : {"a/b.mp4", "a\\b.mp4", "   ", ""}) {
        auto poster = awaited(ensure_default_video_poster(context(), name));
        ASSERT_FALSE(poster) << name;
        EXPECT_EQ(poster.error(), "Invalid video filename");
    }
    // The name is valid after trimming but there is no such video. That is an empty answer here,
    // while the background command above treats a missing file as an error.
    auto missing = awaited(ensure_default_video_poster(context(), " Galaxy.mp4 "));
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_FALSE(missing->has_value());
    EXPECT_EQ(runs(), 0);
}

TEST_F(VideoPosters, ADefaultVideoGetsItsPosterAtOnce) {
    const fs::path video = clip("default-videos/Galaxy.mp4", "640x360");
    auto poster = awaited(ensure_default_video_poster(context(), "Galaxy.mp4"));
    ASSERT_TRUE(poster) << poster.error();
    ASSERT_TRUE(poster->has_value());
    EXPECT_EQ(size_of(**poster).first, 256u);
    // The awaited call hands the path straight to its caller, so no event is sent.
    EXPECT_TRUE(events_named("video-playback:poster-ready").empty());
}

TEST_F(VideoPosters, TwoRequestsWhileAJobRunsMakeOneJobAndOneEvent) {
    const fs::path video = clip("default-videos/Galaxy.mp4", "320x240");
    put_first(holding_ffmpeg());
    make_video_poster(context(), video, "Galaxy.mp4");
    ASSERT_TRUE(test::wait_until([&] { return runs() == 1; }));
    // The first job is still held by the script at this point, so this request must not start
    // another.
    make_video_poster(context(), video, "Galaxy.mp4");
    release();
    ASSERT_TRUE(test::wait_until([&] { return !events_named("video-playback:poster-ready").empty(); }));
    ASSERT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    EXPECT_EQ(runs(), 1);
    const auto events = events_named("video-playback:poster-ready");
    ASSERT_EQ(events.size(), 1u);
    const auto payload = nlohmann::json::parse(events[0].payload_json);
    EXPECT_EQ(payload, (nlohmann::json{{"source", video.string()},
                                       {"poster", video_poster_path(temp.path(), video)->string()},
                                       {"filename", "Galaxy.mp4"}}));

    // With the poster there, a request tells at once and runs nothing.
    make_video_poster(context(), video, "Galaxy.mp4");
    // Checked without waiting: the event must already be recorded when the call returns.
    EXPECT_EQ(events_named("video-playback:poster-ready").size(), 2u);
    EXPECT_EQ(runs(), 1);
}

TEST_F(VideoPosters, AFailedRunReportsItsEndLeavesNothingAndTheNextRunGoesAhead) {
    // Only the poster's time limit is shortened, so that the hanging case ends after 300 ms
    // instead of sleeping for 60 seconds.
    auto short_lived = tools_with({.poster = std::chrono::milliseconds(300)});
    const PlaybackContext short_context{app, temp.path(), *short_lived};
    const fs::path video = clip("backgrounds/clip.mp4", "320x240");
    const fs::path poster = *video_poster_path(temp.path(), video);
    // "exit 0" is a failure as well, because the script writes no picture. In the last case exec
    // lets sleep take the place of the shell, so the kill at the time limit hits it directly.
    const struct {
        const char* fake;
        const char* error;
    } cases[] = {
        {"exit 1", "ffmpeg poster exited with exit code: 1"},
        {"exit 0", "ffmpeg poster exited with exit code: 0"},
        {"kill -TERM $$", "ffmpeg poster exited with signal: 15 (SIGTERM)"},
        {"exec sleep 60", "ffmpeg poster exited with signal: 9 (SIGKILL) after its time limit of 300 ms"},
    };
    for (const auto& c : cases) {
        put_first(c.fake);
        auto made = awaited(extract_video_poster(*short_lived, video, poster));
        ASSERT_FALSE(made) << c.fake;
        EXPECT_EQ(made.error(), c.error);
        EXPECT_FALSE(fs::exists(poster));
        EXPECT_FALSE(fs::exists(temporary_output_path(poster)));

        // The same failure through the background way sends no event. Each round asks for the same
        // poster again, which works only if a failed job is cleared away.
        make_video_poster(short_context, video, "clip.mp4");
        ASSERT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
        EXPECT_TRUE(events_named("video-playback:poster-ready").empty()) << c.fake;
    }
    use_system_tools();
    // context() brings back the default limits, and with the system's ffmpeg the poster that
    // failed four times is now made.
    make_video_poster(context(), video, "clip.mp4");
    EXPECT_TRUE(test::wait_until([&] { return !events_named("video-playback:poster-ready").empty(); }));
}

TEST_F(VideoPosters, WithoutFfmpegEveryRunFailsForTheRestOfTheProcess) {
    int asked = 0;
    bool installed = false;
    // Counts how often it is asked and would find the tools from the second time on, so a repeated
    // search would show both in the count and in the error.
    FfmpegTools missing([&]() -> std::optional<desktop::VideoTools> {
        ++asked;
        if (!installed) return std::nullopt;
        return desktop::find_video_tools(platform::env_text("PATH").value_or(""));
    });
    const fs::path video = clip("backgrounds/clip.mp4", "64x64");
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto made = awaited(extract_video_poster(missing, video, temp / "poster.jpg"));
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), "ffmpeg is not installed on this system.");
        installed = true;  // found later: the first outcome stays
    }
    EXPECT_EQ(asked, 1);
}

// The cast turns 0xC0000005 into a negative number, which is written in hex, while 0x7fffffff, the
// largest positive one, stays decimal. Signal 40 has no name to add.
TEST(ToolStatusText, ExitCodesAndSignals) {
    const struct {
        platform::ExitStatus status;
        const char* text;
    } cases[] = {
        {platform::ExitStatus::exited(0), "exit code: 0"},
        {platform::ExitStatus::exited(255), "exit code: 255"},
        {platform::ExitStatus::exited(0x7fffffff), "exit code: 2147483647"},
        {platform::ExitStatus::exited(static_cast<int>(0xC0000005u)), "exit code: 0xc0000005"},
        {platform::ExitStatus::killed(9), "signal: 9 (SIGKILL)"},
        {platform::ExitStatus::killed(40), "signal: 40"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop::tool_status_text(c.status), c.text);
}

// ".tmp" goes in before the ending, because ffmpeg picks the output format by the ending. ".jpg"
// alone is a file name without an ending, so it gets ".bin" like "noext". A stem that is not valid
// UTF-8 becomes "out" and the ending is kept.
TEST(TemporaryOutputPath, KeepsTheFolderAndStandsInForMissingParts) {
    const struct {
        const char* target;
        const char* temporary;
    } cases[] = {
        {"/c/key_poster256.jpg", "/c/key_poster256.tmp.jpg"},
        {"/c/key_1280.mp4", "/c/key_1280.tmp.mp4"},
        {"/c/noext", "/c/noext.tmp.bin"},
        {"/c/.jpg", "/c/.jpg.tmp.bin"},
        {"/c/bad\xFF.jpg", "/c/out.tmp.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(temporary_output_path(c.target), fs::path(c.temporary)) << c.target;
}

class DefaultVideoPreviews : public PlaybackTest {};

// An empty poster counts as none, and an empty video as not there. Empty.mp4 takes 10 of 100 from
// its saved state, and Fresh.mp4, which has none, waits from 0. Broken.mp4 does not wait because
// its download failed, nor does Old.mp4, whose flag in the list is set although its state is
// pending.
TEST_F(DefaultVideoPreviews, ReportOnlyPostersThatExistAndTheDownloadsThatWait) {
    const fs::path galaxy = clip("default-videos/Galaxy_Dawn.mp4", "64x64");
    temp.write("default-videos/Empty.mp4", "");
    const fs::path poster = *video_poster_path(temp.path(), galaxy);
    temp.write(fs::relative(poster, temp.path()).string(), "jpeg");
    const fs::path other = clip("default-videos/Sky.mp4", "64x64");
    temp.write(fs::relative(*video_poster_path(temp.path(), other), temp.path()).string(), "");

    DownloadStateFile states;
    states.files["Empty.mp4"] = {DownloadStatus::downloading, 10, 100};
    states.files["Broken.mp4"] = {DownloadStatus::failed, 5, 50};
    states.files["Old.mp4"] = {DownloadStatus::pending, 1, 2};
    put_first(holding_ffmpeg());
    const auto previews = build_default_video_previews(
        context(), {{"Galaxy_Dawn.mp4", false}, {"Sky.mp4", false}, {"Empty.mp4", false}, {"Fresh.mp4", false},
                    {"Broken.mp4", false}, {"Old.mp4", true}},
        states);
    const std::vector<DefaultVideoPreview> expected{
        {"Galaxy_Dawn.mp4", "Galaxy Dawn", poster.string(), true, false, 0, std::nullopt, false},
        {"Sky.mp4", "Sky", std::nullopt, true, false, 0, std::nullopt, false},
        {"Empty.mp4", "Empty", std::nullopt, false, true, 10, 100, false},
        {"Fresh.mp4", "Fresh", std::nullopt, false, true, 0, std::nullopt, false},
        {"Broken.mp4", "Broken", std::nullopt, false, false, 0, std::nullopt, false},
        {"Old.mp4", "Old", std::nullopt, false, false, 0, std::nullopt, true},
    };
    EXPECT_EQ(previews, expected);
    // Sky.mp4 has a video but no usable poster, and still building the list must not start ffmpeg.
    EXPECT_EQ(runs(), 0);
}

}  // namespace
}  // namespace ruvo::media::playback_test

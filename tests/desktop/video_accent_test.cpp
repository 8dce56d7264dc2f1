/*
 * Tests how a video gets its accent colour: time points are chosen from the duration, ffmpeg takes
 * a frame at a point, and the frames decide the colour. Two tables check the time points and the
 * parsing of the probed duration without running a tool. The VideoAccent tests run on generated
 * clips, with the real tools that SetUp finds on PATH or with scripts in the test's own folder
 * that log, fail or hang in their place. Which scripts a folder holds decides the path taken,
 * since without an ffprobe the fixed times are used.
 */
#include "desktop/video_accent.hpp"

#include "desktop/accent.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <signal.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "platform/known_folders.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::desktop {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Three decimals make the doubles comparable as text, and it is the same form in which the seeks
// reach ffmpeg.
std::string points_text(std::optional<double> duration) {
    const auto points = video_time_points(duration);
    if (!points) return "none";
    return fmt::format("{:.3f}", fmt::join(*points, " "));
}

// The points are 12, 28, 45 and 62 % of the duration, kept between 0.05 s and 0.05 s before the
// end. For 0.12 s the range is 0.05 to 0.07: 0.0144 and 0.0336 rise to 0.05, 0.054 stays, and
// 0.0744 drops to 0.07. An unknown duration gives fixed times instead.
TEST(VideoTimePoints, Table) {
    const std::pair<std::optional<double>, const char*> cases[] = {
        {60.0, "7.200 16.800 27.000 37.200"},
        {0.2, "0.050 0.056 0.090 0.124"},
        {0.12, "0.050 0.050 0.054 0.070"},  // the last lowered from 0.0744
        {0.1, "0.050 0.050 0.050 0.050"},   // the range is one point
        {0.099, "none"},                    // the range is empty
        {0.05, "none"},
        {std::nullopt, "0.500 2.000 5.000 10.000"},
    };
    // The -1 only labels the case without a duration in a failure message.
    for (const auto& [duration, expected] : cases) EXPECT_EQ(points_text(duration), expected) << duration.value_or(-1);
}

// Space around the number is allowed, but the rest must be one finite number above zero, so "12 s"
// is refused for its unit. ffprobe prints N/A where it knows no duration, which is treated as
// unknown and not as a failure.
TEST(ParseProbedDuration, Table) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"60.000000\n", 60.0}, {" 0.2 ", 0.2}, {"1e2", 100.0},      {"N/A\n", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"0", std::nullopt}, {"-1.5", std::nullopt},
        {"", std::nullopt},    {"12 s", std::nullopt},
    };
    for (const auto& [text, duration] : cases) EXPECT_EQ(parse_probed_duration(text), duration) << text;
}

class VideoAccent : public test::TempDirTest {
protected:
    void SetUp() override {
        auto found = find_video_tools(platform::env_text("PATH").value_or(""));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // filled `real`.
        ASSERT_TRUE(found) << "no ffmpeg on PATH (scripts/install-deps installs it)";
        real = *found;
    }

    // A folder of tools that log their arguments to `log` and hand on to the real ones.
    VideoTools logging_tools(bool with_probe) const {
        const fs::path folder = temp / "logging";
        // "$*" puts all arguments on one log line, while "$@" hands them on unsplit, which a path
        // with spaces needs. exec replaces the shell, so output and exit status are those of the
        // real tool.
        test::write_script(folder / "ffmpeg", fmt::format("echo \"$*\" >> '{}'\nexec '{}' \"$@\"", log().string(),
                                                         real.ffmpeg.string()));
        if (with_probe) {
            // This script writes no log, so an absent log file means that ffmpeg itself was never
            // started.
            test::write_script(folder / "ffprobe", fmt::format("exec '{}' \"$@\"", real.ffprobe->string()));
        }
        // Only this folder is searched, so an ffprobe installed on the system cannot slip in when
        // with_probe is false.
        return *find_video_tools(folder.string());
    }

    fs::path log() const { return temp / "ffmpeg.log"; }
    std::vector<std::string> logged_seeks() const {
        std::vector<std::string> seeks;
        const std::string text = test::TempDir::read(log());
        // Each hit is one ffmpeg call, in call order. From "-ss 7.200 -i" the text after the four
        // characters of "-ss " up to the next space gives "7.200".
        for (std::size_t at = text.find("-ss "); at != std::string::npos; at = text.find("-ss ", at + 1)) {
            seeks.push_back(text.substr(at + 4, text.find(' ', at + 4) - at - 4));
        }
        return seeks;
    }

    VideoTools real;
};

TEST_F(VideoAccent, FoundOnPathWithProbeBesideIt) {
    const fs::path empty = temp / "empty", plain = temp / "plain", tools = temp / "tools", lone = temp / "lone";
    fs::create_directories(empty);
    temp.write("plain/ffmpeg", "not executable");
    test::write_script(tools / "ffmpeg", "exit 0");
    test::write_script(tools / "ffprobe", "exit 0");
    test::write_script(lone / "ffmpeg", "exit 0");
    // Leads to the same folder as `tools`, but as a relative path. It stands first in the search
    // below, so accepting it would give a path that differs from the expected absolute one.
    const fs::path relative = fs::relative(tools);

    // The search has to pass the relative folder, the empty entry between the two colons, a folder
    // without tools and an ffmpeg that is not executable. It then stops at `tools`, before `lone`.
    const auto found = find_video_tools(fmt::format("{}::{}:{}:{}:{}", relative.string(), empty.string(),
                                                    plain.string(), tools.string(), lone.string()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ffmpeg, tools / "ffmpeg");
    EXPECT_EQ(found->ffprobe, tools / "ffprobe");
    EXPECT_EQ(found->time_limit, default_tool_time_limit);

    const auto without_probe = find_video_tools(lone.string());
    ASSERT_TRUE(without_probe);
    EXPECT_EQ(without_probe->ffprobe, std::nullopt);
    EXPECT_EQ(find_video_tools(empty.string() + ":" + plain.string()), std::nullopt);
    EXPECT_EQ(find_video_tools(""), std::nullopt);
}

TEST_F(VideoAccent, ClipsOfFfmpegGiveTheirAccent) {
    // The fourth clip lasts 10 s, so its frames are due at 1.2, 2.8, 4.5 and 6.2 s. The first is
    // black and the second red, so a black frame must not settle the colour while a later one can.
    // A clip that is black throughout still gives black, and one of 0.05 s has no time point at
    // all.
    const std::pair<const char*, std::optional<std::string>> clips[] = {
        {"color=c=0x3366cc:s=64x64:d=2", "#3366cc"},
        {"color=c=0x808080:s=64x64:d=2", "#808080"},
        {"color=c=black:s=32x32:r=5:d=4", "#000000"},
        // Black at 12 % of the duration, red from 28 % on: the red frame decides.
        {"color=c=black:s=32x32:r=10:d=2[a];color=c=red:s=32x32:r=10:d=8[b];[a][b]concat=n=2", "#ff0000"},
        {"color=c=red:s=32x32:r=100:d=0.05", std::nullopt},
    };
    for (const auto& [source, accent] : clips) {
        SCOPED_TRACE(source);
        const fs::path file = temp / "clip.mkv";
        test::make_clip(file, source);
        EXPECT_EQ(extract_video_accent(file, real), accent);
    }
}

TEST_F(VideoAccent, LossyMp4GivesAColourCloseToItsOwn) {
    const fs::path file = temp / "red.mp4";
    test::make_clip(file, "color=c=red:s=64x64:d=2", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const auto accent = extract_video_accent(file, real);
    ASSERT_TRUE(accent);
    const auto rgb = parse_hex_color(*accent);
    ASSERT_TRUE(rgb) << *accent;
    // Lossy coding and the conversion to yuv420p shift the values a little, so the test allows a
    // margin around pure red instead of comparing the text.
    EXPECT_GT((*rgb)[0], 230) << *accent;
    EXPECT_LT(std::max((*rgb)[1], (*rgb)[2]), 30) << *accent;
}

TEST_F(VideoAccent, FramesAreTakenAtTheProbedFractions) {
    const fs::path file = temp / "long.mkv";
    // One small frame per second keeps a minute of video cheap. Black matters too: it does not end
    // the sampling early, so all four seeks reach the log.
    test::make_clip(file, "color=c=black:s=16x16:r=1:d=60");
    EXPECT_EQ(extract_video_accent(file, logging_tools(true)), "#000000");
    EXPECT_EQ(logged_seeks(), (std::vector<std::string>{"7.200", "16.800", "27.000", "37.200"}));
    const std::string first = test::TempDir::read(log()).substr(0, test::TempDir::read(log()).find('\n'));
    // With -ss before -i ffmpeg seeks in the input instead of decoding everything up to that time.
    // The file: prefix keeps a path with a colon from being read as a protocol. The single frame
    // goes to standard output as PNG.
    EXPECT_EQ(first, "-hide_banner -loglevel error -ss 7.200 -i file:" + file.string() +
                         " -frames:v 1 -f image2pipe -c:v png -");
}

TEST_F(VideoAccent, WithoutProbeTheFixedTimesAreUsed) {
    const fs::path file = temp / "long.mkv";
    // Twelve seconds, so that even the last fixed time of 10 s lies inside the clip.
    test::make_clip(file, "color=c=black:s=16x16:r=1:d=12");
    EXPECT_EQ(extract_video_accent(file, logging_tools(false)), "#000000");
    EXPECT_EQ(logged_seeks(), (std::vector<std::string>{"0.500", "2.000", "5.000", "10.000"}));
}

TEST_F(VideoAccent, AClipUnderATenthOfASecondIsNeverSampled) {
    const fs::path file = temp / "short.mkv";
    test::make_clip(file, "color=c=red:s=16x16:r=100:d=0.05");
    EXPECT_EQ(extract_video_accent(file, logging_tools(true)), std::nullopt);
    EXPECT_FALSE(fs::exists(log()));
}

TEST_F(VideoAccent, AFailedTimePointPassesToTheNext) {
    const fs::path file = temp / "red.mkv", folder = temp / "flaky";
    test::make_clip(file, "color=c=red:s=16x16:r=2:d=12");
    // Only the call for 0.500 fails. The folder has no ffprobe, so the fixed times apply and the
    // first seek is sure to match this pattern; the frame at 2 s then gives the colour.
    test::write_script(folder / "ffmpeg", fmt::format("case \"$*\" in *\"-ss 0.500\"*) exit 1;; esac\nexec '{}' \"$@\"",
                                                      real.ffmpeg.string()));
    EXPECT_EQ(extract_video_accent(file, find_video_tools(folder.string())), "#ff0000");
}

// Writes its pid, then hangs: the fault a damaged file can cause in a real decoder.
fs::path hanging_tool(const fs::path& folder, const std::string& name) {
    // Appending leaves one line per run, which lets the caller count the runs. exec keeps the
    // process id, so the number written by the shell is also that of the sleep.
    test::write_script(folder / name, fmt::format("echo $$ >> '{}'\nexec sleep 60", (folder / "pids").string()));
    return folder / "pids";
}

// Signal 0 only asks whether the process exists. Any error but ESRCH, such as a missing
// permission, still means that it does. A zombie counts as alive as well, so false also proves
// that the process was reaped.
bool is_alive(const std::string& pid) { return ::kill(std::stoi(pid), 0) == 0 || errno != ESRCH; }

TEST_F(VideoAccent, AHangingToolIsKilledAtTheTimeLimitAndGivesNone) {
    const fs::path file = temp / "red.mkv";
    test::make_clip(file, "color=c=red:s=16x16:d=1");
    for (const char* hanging : {"ffmpeg", "ffprobe"}) {
        SCOPED_TRACE(hanging);
        const fs::path folder = temp / hanging;
        const fs::path pids = hanging_tool(folder, hanging);
        // Tools are only found where there is an ffmpeg, so the ffprobe round needs one. It fails
        // at once, which leaves the hanging probe as the only wait.
        if (std::string_view(hanging) == "ffprobe") test::write_script(folder / "ffmpeg", "exit 1");
        auto tools = find_video_tools(folder.string());
        ASSERT_TRUE(tools);
        // Far below the 60 s of the sleep, so a run can only end this soon by being killed.
        tools->time_limit = 300ms;

        EXPECT_EQ(extract_video_accent(file, tools), std::nullopt);
        // One run, not one per time point, and nothing of it is left.
        const std::string ran = test::TempDir::read(pids);
        // The count also guards the next line: with exactly one line end the text is not empty,
        // and cutting its last character leaves the bare number.
        ASSERT_EQ(std::count(ran.begin(), ran.end(), '\n'), 1) << ran;
        EXPECT_FALSE(is_alive(ran.substr(0, ran.size() - 1)));
    }
}

TEST_F(VideoAccent, WithoutFfmpegThereIsNoAccent) {
    const fs::path file = temp / "red.mkv";
    test::make_clip(file, "color=c=red:s=16x16:d=1");
    EXPECT_EQ(extract_video_accent(file, std::nullopt), std::nullopt);
    // A missing file gives no accent, just like missing tools; the caller gets no separate error
    // for it.
    EXPECT_EQ(extract_video_accent(temp / "missing.mkv", real), std::nullopt);
}

}  // namespace
}  // namespace ruvo::desktop

/*
 * Runs the accent commands on real pictures and clips, using the ffmpeg found on PATH. The fixture
 * builds a data folder with a backgrounds folder inside; tests place files in and around it and
 * ask for the accent by path. A path that is refused, a missing tool and a timeout give the same
 * answer, a successful result holding no colour, so the tests tell these apart by how they set up
 * the files.
 */
#include "desktop/accent_commands.hpp"

#include "desktop/file_accent.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "platform/known_folders.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::desktop {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class AccentCommands : public test::TempDirTest {
protected:
    void SetUp() override {
        // A failed assertion here also skips the test body, so tests can use the tools without
        // checking them.
        tools = find_video_tools(platform::env_text("PATH").value_or(""));
        ASSERT_TRUE(tools) << "no ffmpeg on PATH (scripts/install-deps installs it)";
        fs::create_directories(backgrounds);
    }

    // Names such as notes.txt and A.PNG must not influence the encoder, so container and codec are
    // given explicitly.
    void red_png(const fs::path& file) const {
        fs::create_directories(file.parent_path());
        test::write_with_ffmpeg(test::solid_image(8, 8, {255, 0, 0, 255}), file, {"-f", "image2", "-c:v", "png"});
    }

    // The answer has two layers: the outer one says whether the command worked, the inner one
    // whether there is a colour. A failure is reported here, so callers only compare the colour.
    std::optional<std::string> background(std::string_view path) const {
        auto answer = extract_background_accent(path, backgrounds, tools);
        EXPECT_TRUE(answer) << "the command never fails";
        return answer.value_or(std::nullopt);
    }

    // Declaration order matters: backgrounds is built from data, and data from the base class's
    // temp.
    fs::path data = temp / "data";
    fs::path backgrounds = data / "backgrounds";
    std::optional<VideoTools> tools;
};

TEST_F(AccentCommands, BackgroundPathsMustResolveToAFileInsideTheFolder) {
    red_png(backgrounds / "A.PNG");
    // The file outside is as red as the one inside, so a path that slipped past the folder check
    // would show up as #ff0000 instead of no colour.
    red_png(data / "outside.png");
    red_png(backgrounds / "notes.txt");  // picture bytes, but not a picture's name
    fs::create_directories(backgrounds / "folder.png");
    fs::create_symlink(data / "outside.png", backgrounds / "escape.png");
    fs::create_symlink(backgrounds / "A.PNG", backgrounds / "alias.png");
    fs::create_directory_symlink(backgrounds / "folder.png", backgrounds / "folder-link.png");

    const std::string inside = (backgrounds / "A.PNG").string();
    // The paths with ".." and escape.png lead to an existing, readable picture, so only the
    // containment check can turn them down. folder.png and its link pass by name and place but are
    // not files.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {inside, "#ff0000"},
        {" \n\t" + inside + " \t", "#ff0000"},                    // trimmed first
        {(backgrounds / "alias.png").string(), "#ff0000"},         // a link that stays inside
        {"", std::nullopt},
        {"   ", std::nullopt},
        {(backgrounds / ".." / "outside.png").string(), std::nullopt},
        {(backgrounds / "escape.png").string(), std::nullopt},     // a link that leaves
        {(backgrounds / "folder.png").string(), std::nullopt},
        {(backgrounds / "folder-link.png").string(), std::nullopt},
        {(backgrounds / "notes.txt").string(), std::nullopt},
        {(backgrounds / "missing.png").string(), std::nullopt},
        {backgrounds.string(), std::nullopt},
    };
    for (const auto& [path, accent] : cases) EXPECT_EQ(background(path), accent) << path;

    // Without a backgrounds folder nothing lies inside it.
    EXPECT_EQ(extract_background_accent(inside, data / "gone", tools).value(), std::nullopt);
}

TEST_F(AccentCommands, BackgroundVideosGoThroughFfmpeg) {
    // The default encoding is lossless RGB, so the exact source colour can be expected back.
    test::make_clip(backgrounds / "clip.mkv", "color=c=0x3366cc:s=32x32:d=1");
    EXPECT_EQ(background((backgrounds / "clip.mkv").string()), "#3366cc");
    EXPECT_EQ(extract_background_accent((backgrounds / "clip.mkv").string(), backgrounds, std::nullopt).value(),
              std::nullopt);
}

TEST_F(AccentCommands, AHangingFfmpegAnswersNull) {
    test::make_clip(backgrounds / "clip.mkv", "color=c=red:s=32x32:d=1");
    // exec replaces the shell with sleep, so stopping the started process leaves no child behind.
    // Only the search below sees this script; the clip above was made by the ffmpeg on PATH.
    test::write_script(temp / "hang" / "ffmpeg", "exec sleep 60");
    auto hanging = find_video_tools((temp / "hang").string());
    ASSERT_TRUE(hanging);
    // Far below the script's 60 seconds, so the answer can only come from the time limit.
    hanging->time_limit = 200ms;
    EXPECT_EQ(extract_background_accent((backgrounds / "clip.mkv").string(), backgrounds, hanging).value(),
              std::nullopt);
}

TEST_F(AccentCommands, ADefaultVideoIsExaminedAsAVideoWhateverItsName) {
    const fs::path clip = data / "default-videos" / "clip.png";
    fs::create_directories(clip.parent_path());
    // ffmpeg would choose a picture format from the .png name, so matroska is forced. With extra
    // options make_clip adds no pixel format, hence format=bgr0 in the source itself.
    test::make_clip(clip, "color=c=red:s=32x32:d=1,format=bgr0", {"-c:v", "ffv1", "-f", "matroska"});
    auto answer = extract_default_video_accent(clip, tools);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "#ff0000");
    EXPECT_EQ(extract_default_video_accent(clip, std::nullopt).value(), std::nullopt);
    EXPECT_EQ(extract_default_video_accent(std::nullopt, tools).value(), std::nullopt);
}

TEST(MediaKindOf, Table) {
    // A leading dot starts a hidden name, not an extension, so .png has no kind. In the last row
    // the escape ends after ff, because p is not a hex digit; the extension then begins with a
    // byte that is not valid UTF-8.
    const std::pair<std::string, std::optional<MediaKind>> cases[] = {
        {"a.png", MediaKind::image}, {"a.JPG", MediaKind::image},  {"a.jpeg", MediaKind::image},
        {"a.gif", MediaKind::image}, {"a.Bmp", MediaKind::image},  {"a.webp", MediaKind::image},
        {"a.mp4", MediaKind::video}, {"a.MOV", MediaKind::video},  {"a.mkv", MediaKind::video},
        {"a.webm", MediaKind::video}, {"a.txt", std::nullopt},     {"png", std::nullopt},
        {".png", std::nullopt},       {"a.png.part", std::nullopt}, {"a.\xffpng", std::nullopt},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(media_kind_of(name), kind) << name;
}

}  // namespace
}  // namespace ruvo::desktop

// The default-video accent command as the table binds it: the launcher's own default-videos
// folder and withdrawn list, and a real clip examined by the system's ffmpeg.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

#include "clip_fixtures.hpp"
#include "settings/command_bodies.hpp"
#include "settings_env.hpp"

namespace ruvo::settings {
namespace {

namespace fs = std::filesystem;

// Walks the command tuple at compile time and gives the position of the entry with that name.
// `found` starts at the tuple's size: in a table of five with the match at position 2, it goes
// from 5 to 2 and stays there. Without a match it keeps the size, which is no valid index.
constexpr std::size_t body_position(std::string_view name) {
    return std::apply(
        [&](const auto&... body) {
            std::size_t index = 0, found = std::tuple_size_v<decltype(command_bodies)>;
            ((found = body.name == name ? index : found, ++index), ...);
            return found;
        },
        command_bodies);
}

// The position is a template argument of std::get, so a name absent from the table stops the build
// instead of failing at run time.
constexpr const auto& default_video_body = std::get<body_position("extract_default_video_accent")>(command_bodies);

class DefaultVideoAccent : public fixture::SettingsEnv {
protected:
    fs::path videos() const { return launcher_data() / "default-videos"; }
    // Calls the bound function as the table holds it. The outer result tells success from failure
    // and the inner optional tells a colour from null, so a failed call is recorded as a test
    // failure before it is flattened to nullopt.
    std::optional<std::string> accent(std::string_view filename) {
        auto answer = default_video_body.fn(app, std::string(filename));
        EXPECT_TRUE(answer) << "the command never fails";
        return answer ? *answer : std::nullopt;
    }
};

TEST_F(DefaultVideoAccent, RunsOnTheBlockingPool) { EXPECT_TRUE(default_video_body.blocking); }

TEST_F(DefaultVideoAccent, AClipInTheDefaultVideosFolderGivesItsColourUnlessWithdrawn) {
    fs::create_directories(videos());
    // The clip is pure red throughout, which makes the expected colour exact. The wrapper is
    // needed because a fatal assertion inside a helper only leaves the helper, not the test.
    ASSERT_NO_FATAL_FAILURE(test::make_clip(videos() / "sunset.mkv", "color=c=red:s=16x16:d=1"));
    // The space and the line feed must be trimmed before the lookup, since the file on disk is
    // plain `sunset.mkv`.
    EXPECT_EQ(accent(" sunset.mkv\n"), "#ff0000");

    // Withdrawn names are compared without case, and the file on disk does not matter then.
    fixture::write_file(videos() / "delete-cache.json", R"({"videos": ["SUNSET.MKV", "other.webm"]})");
    EXPECT_EQ(accent("sunset.mkv"), std::nullopt);
}

TEST_F(DefaultVideoAccent, NamesThatAreNotPlainFileNamesOrHaveNoFileGiveNull) {
    fs::create_directories(videos() / "a");
    // Real files stand where `a/b.mp4` and `../x.mp4` lead, inside a subfolder and beside the
    // videos folder.
    fixture::write_file(videos() / "a" / "b.mp4", "not examined");
    fixture::write_file(launcher_data() / "x.mp4", "not examined");
    fixture::write_file(videos() / "empty.mp4", "");
    for (const auto* name : {"a/b.mp4", "a\\b.mp4", "../x.mp4", "..\\x.mp4", "C:x.mp4", "", "  ", "missing.mp4", "empty.mp4"}) {
        EXPECT_EQ(accent(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace ruvo::settings

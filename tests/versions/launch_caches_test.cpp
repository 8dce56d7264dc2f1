// Clearing the launch caches and one version's natives in a test home, in process: the choice
// of the version, refusals, and what a failing removal leaves behind.

#include "versions/upkeep/launch_caches.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "launch/basics/preparation_scope.hpp"
#include "upkeep_test_support.hpp"
#include "versions/upkeep/game_files_guard.hpp"

namespace ruvo::versions {
namespace {

using upkeep_testing::fs::path;

// Each test gets its own home from the fixture, so the folders and settings it makes are the whole
// state that a wipe can see.
class LaunchCachesTest : public upkeep_testing::UpkeepHome {};

// The argument wins if it holds more than white space, then the selected version of the settings
// on the same terms, and with neither the wipe is refused. In the third row three spaces count as
// no argument, so 1.19.4 goes although 1.20.1 has a folder too.
TEST_F(LaunchCachesTest, TheVersionComesFromTheArgumentOrElseTheSettings) {
    struct Case {
        std::optional<std::string> argument;
        std::optional<std::string> selected;
        std::string expected;  // the version folder that goes, or the error
        bool removes;
    };
    const Case cases[] = {
        {"1.20.1", "1.19.4", "1.20.1", true},
        {std::nullopt, "1.19.4", "1.19.4", true},
        {"   ", "1.19.4", "1.19.4", true},
        {std::nullopt, std::nullopt, "No Minecraft version selected.", false},
        {" \t", "  ", "No Minecraft version selected.", false},
        // Not trimmed once it counts: the file-name check refuses the trailing space.
        {"1.20.1 ", "1.19.4", "Unsafe file name: 1.20.1 ", false},
        {"../libraries", std::nullopt, "Unsafe file name: ../libraries", false},
    };
    for (const Case& c : cases) {
        // A successful row may leave this folder behind, and the refused rows take its absence as
        // proof that the wipe never began, so it has to go before each row.
        std::filesystem::remove_all(game_dir() / "cloud-mods");
        make_folder(app_data() / "versions" / "1.20.1");
        make_folder(app_data() / "versions" / "1.19.4");
        make_folder(app_data() / "assets");
        // A row without a selection drops the settings folder, or the version picked by an earlier
        // row would still be found.
        if (c.selected) select_version(*c.selected);
        else std::filesystem::remove_all(game_dir() / "ruvo");

        const auto cleared = wipe_launch_caches(app, c.argument);
        if (c.removes) {
            ASSERT_TRUE(cleared) << c.expected << ": " << cleared.error();
            // The list must match exactly: besides the version folder, only the assets exist here,
            // and caches that are absent are not reported.
            EXPECT_EQ(cleared->cleared,
                      (std::vector<std::string>{"Version cache (" + c.expected + ")", "Downloaded assets"}));
            EXPECT_FALSE(exists(app_data() / "versions" / c.expected));
            // The two results add up as 0 or 1, so a sum of 1 means that one version folder went
            // and the other stayed.
            EXPECT_EQ(exists(app_data() / "versions" / "1.20.1") + exists(app_data() / "versions" / "1.19.4"), 1);
        } else {
            ASSERT_FALSE(cleared) << c.expected;
            EXPECT_EQ(cleared.error(), c.expected);
            EXPECT_TRUE(exists(app_data() / "assets"));
            // A refusal comes before the first change, so not even the mod cache folder has been
            // created.
            EXPECT_FALSE(exists(game_dir() / "cloud-mods"));
        }
    }
}

// Entries are wiped in a fixed order, with versions before libraries and libraries before loaders
// and runtime. The first failure ends the run, so what came earlier is gone for good and what
// comes later is untouched.
TEST_F(LaunchCachesTest, AStubbornFolderEndsTheWipeAndLeavesTheLaterEntries) {
    select_version("1.20.1");
    make_folder(app_data() / "versions" / "1.20.1");
    make_folder(app_data() / "libraries");
    make_folder(app_data() / "loaders");
    make_folder(app_data() / "runtime");
    const path libraries = app_data() / "libraries";
    // One attempt per folder lets the stubbed failure end the wipe at once instead of being tried
    // again.
    const CacheRemoval locked_libraries{
        .folder_attempts = 1,
        .remove_tree =
            [&](const path& folder) {
                // Only the libraries folder fails. Other folders are really deleted, so the checks
                // below can tell entries before the failure from those after it.
                if (folder == libraries) return std::make_error_code(std::errc::device_or_resource_busy);
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
                return ec;
            },
    };
    const auto cleared = wipe_launch_caches(app, std::nullopt, locked_libraries);
    ASSERT_FALSE(cleared);
    // On Linux device_or_resource_busy has the errno value 16, which the message repeats after the
    // system's text.
    EXPECT_EQ(cleared.error(),
              "Could not delete cache folder (" + libraries.string() + "): Device or resource busy (os error 16)");
    EXPECT_FALSE(exists(app_data() / "versions" / "1.20.1"));
    EXPECT_TRUE(exists(app_data() / "loaders" / "content.bin"));
    EXPECT_TRUE(exists(app_data() / "runtime" / "content.bin"));
    // No event is sent after a failed wipe, even though the version folder has already been
    // deleted.
    EXPECT_TRUE(app.event_names().empty());
}

TEST_F(LaunchCachesTest, NativesOfOneVersionAreClearedByTheTrimmedId) {
    make_folder(app_data() / "natives" / "1.20.1");
    make_folder(app_data() / "natives" / "1.19.4");
    // Here the id is trimmed before the file-name check, unlike the argument of
    // wipe_launch_caches, where a trailing space is refused.
    ASSERT_TRUE(wipe_natives_cache(app, "  1.20.1 "));
    EXPECT_FALSE(exists(app_data() / "natives" / "1.20.1"));
    EXPECT_TRUE(exists(app_data() / "natives" / "1.19.4"));
    EXPECT_TRUE(app.event_names().empty());

    struct Case {
        std::string argument;
        std::string error;
    };
    // This folder was deleted by the call above, so the first row meets a valid id with nothing to
    // clear, which is an error and not a silent success.
    const path missing = app_data() / "natives" / "1.20.1";
    for (const Case& c : {
             Case{"1.20.1", "No natives cache found for version '1.20.1' at " + missing.string()},
             Case{" ", "No Minecraft version selected."},
             Case{"a/b", "Unsafe file name: a/b"},
         }) {
        const auto wiped = wipe_natives_cache(app, c.argument);
        ASSERT_FALSE(wiped) << c.argument;
        EXPECT_EQ(wiped.error(), c.error);
    }
}

TEST_F(LaunchCachesTest, NothingGoesWhileTheGameRunsOrALaunchIsPrepared) {
    select_version("1.20.1");
    make_folder(app_data() / "natives" / "1.20.1");
    make_folder(app_data() / "libraries");

    {
        // The guard lasts until the end of this block, so the next block tests a launch in
        // preparation without a running game.
        const upkeep_testing::GameRunning running;
        EXPECT_EQ(wipe_launch_caches(app, std::nullopt).error(), game_running_text);
        EXPECT_EQ(wipe_natives_cache(app, "1.20.1").error(), game_running_text);
    }
    {
        auto preparing = launch::PreparationRegistration::enter(std::nullopt);
        ASSERT_TRUE(preparing);
        EXPECT_EQ(wipe_launch_caches(app, std::nullopt).error(), launch_preparing_text);
        EXPECT_EQ(wipe_natives_cache(app, "1.20.1").error(), launch_preparing_text);
    }
    EXPECT_TRUE(exists(app_data() / "natives" / "1.20.1" / "content.bin"));
    EXPECT_TRUE(exists(app_data() / "libraries" / "content.bin"));
    // The same call now succeeds, which shows that the refusals came from the two states above and
    // that both ended with their blocks.
    EXPECT_TRUE(wipe_natives_cache(app, "1.20.1"));
}

TEST_F(LaunchCachesTest, WithoutAnAppDataFolderNothingGoes) {
    test::RecordingAppHandle homeless;
    EXPECT_EQ(wipe_natives_cache(homeless, "1.20.1").error(), "The application data folder could not be found.");
}

}  // namespace
}  // namespace ruvo::versions

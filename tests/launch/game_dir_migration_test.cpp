// The one-time carry-over of the old game folder in the app data folder: which files and worlds
// are copied, when an existing file is replaced, and that a failed copy is tried again later.

#include "launch/game_dir_migration.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::launch {
namespace migration_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void set_modified(const fs::path& file, fs::file_time_type when) { fs::last_write_time(file, when); }

class IsolatedMigration : public test::TempDirTest {
protected:
    // Points the user folders at the temporary one before the app handle below is built, as
    // members are initialised in the order of their declaration.
    test::ScopedEnvSet env{{"APPDATA", temp.path().c_str()}, {"HOME", temp.path().c_str()}};
    test::RecordingAppHandle app{temp / "data"};
    fs::path old_dir = temp / "data/minecraft";
    fs::path game = temp / "game";
    // The marker lies in the app data folder, beside the old game folder and not in the new one.
    fs::path marker = temp / "data" / isolated_migration_marker;

    void migrate() const { migrate_isolated_game_dir(app, game); }
    fs::path old_file(std::string_view name, std::string_view content) const {
        return temp.write("data/minecraft/" + std::string(name), content);
    }
    fs::path game_file(std::string_view name, std::string_view content) const {
        return temp.write("game/" + std::string(name), content);
    }
    std::string read_game(std::string_view name) const { return test::TempDir::read(game / name); }
};

TEST_F(IsolatedMigration, WithoutAnOldFolderNothingHappensAndNoMarkerIsWritten) {
    game_file("options.txt", "current");
    migrate();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(test::names_in(game), std::vector<std::string>{"options.txt"});
}

// All old files get the same time, two hours ago, and each game file is placed before, after or
// exactly at it.
TEST_F(IsolatedMigration, FilesAreCopiedWhenMissingAndReplacedOnlyByNewerOnes) {
    const auto now = fs::file_time_type::clock::now();
    struct Case {
        const char* name;
        const char* in_game;  // nullptr: missing
        // How much older the game's file is than the old folder's; a negative value makes it
        // newer.
        fs::file_time_type::duration game_age;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"options.txt", nullptr, {}, "old options.txt"},
        {"servers.dat", "game servers.dat", 1h, "old servers.dat"},  // older in the game: replaced
        {"keybinds.txt", "game keybinds.txt", -1h, "game keybinds.txt"},  // newer in the game: kept
        {"usercache.json", "game usercache.json", 0s, "game usercache.json"},  // equal: kept
        {"command_history.txt", nullptr, {}, "old command_history.txt"},
    };
    for (const auto& c : cases) {
        set_modified(old_file(c.name, std::string("old ") + c.name), now - 2h);
        // With an age of 1h the game's file dates from three hours ago and is replaced. With -1h
        // it dates from one hour ago and stays. At 0s the times are equal, which is not newer, so
        // it stays too.
        if (c.in_game) set_modified(game_file(c.name, c.in_game), now - 2h - c.game_age);
    }
    // Only names the migration knows are carried over; any other file in the old folder is left
    // there.
    old_file("unlisted.txt", "stays behind");
    migrate();

    for (const auto& c : cases) EXPECT_EQ(read_game(c.name), c.expected) << c.name;
    EXPECT_FALSE(fs::exists(game / "unlisted.txt"));
    EXPECT_EQ(test::TempDir::read(marker), "ok");
    EXPECT_EQ(test::TempDir::read(old_dir / "servers.dat"), "old servers.dat");  // only read
}

TEST_F(IsolatedMigration, OnceMarkedALaterLaunchCopiesNothing) {
    old_file("options.txt", "first");
    migrate();
    ASSERT_TRUE(fs::exists(marker));

    // The time in the future would make this file win any comparison of dates, so "first" can only
    // survive because the marker stops the run.
    set_modified(old_file("options.txt", "changed"), fs::file_time_type::clock::now() + 1h);
    old_file("servers.dat", "new file");
    old_file("saves/New World/level.dat", "new world");
    migrate();
    EXPECT_EQ(read_game("options.txt"), "first");
    EXPECT_FALSE(fs::exists(game / "servers.dat"));
    EXPECT_FALSE(fs::exists(game / "saves/New World"));
}

TEST_F(IsolatedMigration, WorldsOnlyInTheOldFolderAreCopiedWhole) {
    old_file("saves/Only Old/level.dat", "old level");
    old_file("saves/Only Old/region/r.0.0.mca", "region");
    old_file("saves/Only Old/data/maps/map_0.dat", "map");
    // A world name found on both sides keeps the game's content.
    old_file("saves/Both/level.dat", "old both");
    // A plain file directly in saves is no world and must not appear in the game.
    old_file("saves/stray.txt", "not a world");
    game_file("saves/Both/level.dat", "game both");
    migrate();

    EXPECT_EQ(test::names_in(game / "saves"), (std::vector<std::string>{"Both", "Only Old"}));
    EXPECT_EQ(read_game("saves/Only Old/level.dat"), "old level");
    EXPECT_EQ(read_game("saves/Only Old/region/r.0.0.mca"), "region");
    EXPECT_EQ(read_game("saves/Only Old/data/maps/map_0.dat"), "map");
    EXPECT_EQ(test::names_in(game / "saves/Both"), std::vector<std::string>{"level.dat"});
    EXPECT_EQ(read_game("saves/Both/level.dat"), "game both");
    EXPECT_TRUE(fs::exists(marker));
}

// A saves entry that is not a folder is passed over without counting as a failure, so the marker
// is still written and the migration is done.
TEST_F(IsolatedMigration, ASavesFileIsNoListOfWorlds) {
    old_file("saves", "not a folder");
    old_file("options.txt", "options");
    migrate();
    EXPECT_FALSE(fs::exists(game / "saves"));
    EXPECT_TRUE(fs::exists(marker));
}

// A world that cannot be copied whole never shows up half-copied, and the migration is tried
// again until it succeeds.
TEST_F(IsolatedMigration, AWorldThatFailsHalfwayLeavesNothingAndIsTriedAgain) {
    old_file("saves/Broken/level.dat", "level");
    old_file("saves/Broken/region/r.0.0.mca", "region");
    // Copying this link fails because its target does not exist. That happens inside a subfolder,
    // when the copy of the world is already under way, and it does not depend on file permissions.
    fs::create_symlink(temp / "gone", old_dir / "saves/Broken/region/r.1.0.mca");
    old_file("saves/Fine/level.dat", "fine");
    migrate();

    // One failing world does not hold back the others. The list also shows hidden names, so it
    // proves that no partial folder is left under another name.
    EXPECT_EQ(test::names_in(game / "saves"), std::vector<std::string>{"Fine"});
    EXPECT_FALSE(fs::exists(marker));

    // With the cause gone, the second run adds the missing world next to the one copied before and
    // only now writes the marker.
    fs::remove(old_dir / "saves/Broken/region/r.1.0.mca");
    migrate();
    EXPECT_EQ(test::names_in(game / "saves"), (std::vector<std::string>{"Broken", "Fine"}));
    EXPECT_EQ(read_game("saves/Broken/region/r.0.0.mca"), "region");
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(IsolatedMigration, AFileThatCannotBeReplacedLeavesNoMarker) {
    // The old file must be the newer of the two, or the migration would keep what is in the game
    // and never attempt the replacement that has to fail.
    set_modified(old_file("options.txt", "old"), fs::file_time_type::clock::now());
    fs::create_directories(game / "options.txt");  // a folder in the way, older than the old file
    set_modified(game / "options.txt", fs::file_time_type::clock::now() - 1h);
    old_file("servers.dat", "servers");
    migrate();

    EXPECT_TRUE(fs::is_directory(game / "options.txt"));
    // The failure with options.txt does not stop the remaining files; it only withholds the
    // marker.
    EXPECT_EQ(read_game("servers.dat"), "servers");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(test::names_in(game), (std::vector<std::string>{"options.txt", "servers.dat"}));  // no side files
}

TEST_F(IsolatedMigration, ACopyLeftByAnInterruptedRunMakesWayForTheWholeWorld) {
    old_file("saves/World/level.dat", "level");
    // A working folder with a number after "copying-" is taken for a leftover and removed. The one
    // ending in "old" below does not fit that pattern and has to stay.
    game_file("saves/.World.copying-4242/level.dat", "half");
    game_file("saves/.World.copying-old/level.dat", "not ours");
    migrate();
    EXPECT_EQ(test::names_in(game / "saves"), (std::vector<std::string>{".World.copying-old", "World"}));
    EXPECT_EQ(read_game("saves/World/level.dat"), "level");
}

class CopyDirRecursive : public test::TempDirTest {};

TEST_F(CopyDirRecursive, CopiesTheTreeAndOverwritesFilesAlreadyThere) {
    temp.write("from/a.txt", "a");
    temp.write("from/sub/deeper/b.txt", "b");
    // A folder without files has to be recreated too, so the copy cannot work from a list of files
    // alone.
    fs::create_directories(temp / "from/empty");
    temp.write("to/a.txt", "older a");
    // The copy merges into the destination: a file that the source lacks is left alone.
    temp.write("to/keep.txt", "keep");
    ASSERT_TRUE(copy_dir_recursive(temp / "from", temp / "to"));
    EXPECT_EQ(test::names_in(temp / "to"), (std::vector<std::string>{"a.txt", "empty", "keep.txt", "sub"}));
    EXPECT_EQ(test::TempDir::read(temp / "to/a.txt"), "a");
    EXPECT_EQ(test::TempDir::read(temp / "to/sub/deeper/b.txt"), "b");
}

TEST_F(CopyDirRecursive, TheFirstFailureAtAnyDepthIsTheResult) {
    const auto missing = copy_dir_recursive(temp / "nothing", temp / "to");
    ASSERT_FALSE(missing);
    // The text is the system's message for error 2, ENOENT, with the number appended. The same
    // form is expected for the nested failure below.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    temp.write("from/sub/a.txt", "a");
    // The broken link lies one folder down, so its error has to travel up through the recursion
    // unchanged.
    fs::create_symlink(temp / "gone", temp / "from/sub/dangling");
    const auto dangling = copy_dir_recursive(temp / "from", temp / "out");
    ASSERT_FALSE(dangling);
    EXPECT_EQ(dangling.error(), "No such file or directory (os error 2)");

    // A folder cannot be created where a file stands. Only the failure is checked here, not its
    // wording.
    temp.write("blocked", "a file where the destination folder should be");
    EXPECT_FALSE(copy_dir_recursive(temp / "from/sub", temp / "blocked"));
}

}  // namespace migration_test
}  // namespace ruvo::launch

/*
 * Checks the copying of world folders and the rules around it. copy_world_dir takes known world
 * entries from the top folder and whatever files and folders lie below them, refusing links, bad
 * names, existing targets and trees that are too deep, too many or too large. The fixture keeps
 * one set of counters which the copy adds to, so a test can preset them just below a limit instead
 * of making huge trees. Separate tests cover which moves between server software are refused,
 * which names count as world entries, and how the session lock keeps game and copy apart.
 */
#include "server/worlds/world_copy.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "worlds_session_lock.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

class WorldCopy : public test::TempDirTest {
protected:
    std::filesystem::path source = temp / "source";
    std::filesystem::path destination = temp / "stage";
    // Carried over from one copy() to the next, so a test that copies twice has to set them again
    // if earlier totals would disturb it.
    CopyCounters counters;

    void SetUp() override { std::filesystem::create_directories(destination); }
    Result<void> copy() { return copy_world_dir(source, destination, source, counters); }
    // Every file below the destination, relative, sorted.
    std::vector<std::string> copied() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(destination))
            out.push_back(entry.path().lexically_relative(destination).generic_string());
        std::ranges::sort(out);
        return out;
    }
};

TEST_F(WorldCopy, CopiesOnlyWorldContentAndCountsWhatItTakes) {
    temp.write("source/level.dat", "L");
    temp.write("source/region/r.0.0.mca", "RRRR");
    temp.write("source/session.lock", "x");
    temp.write("source/notes/readme.txt", "skipped");
    temp.write("source/datapacks/any/name.txt", "taken below an accepted folder");
    ASSERT_EQ(::mkfifo((source / "poi").c_str(), 0600), 0);  // not a file or folder: left out
    // The streamed copy() runs only if the assertion fails; on success there is one copy, and the
    // counters below describe just that one.
    ASSERT_TRUE(copy()) << copy().error();
    EXPECT_EQ(copied(), (std::vector<std::string>{"datapacks", "datapacks/any", "datapacks/any/name.txt", "level.dat",
                                                  "region", "region/r.0.0.mca"}));
    // Folders count as entries too: three folders and three files. The skipped notes, session.lock
    // and the FIFO add nothing, and the 30 bytes are the text of name.txt.
    EXPECT_EQ(counters.entries, 6U);
    EXPECT_EQ(counters.bytes, 1U + 4U + 30U);
    EXPECT_EQ(test::TempDir::read(destination / "region/r.0.0.mca"), "RRRR");
}

// One link sits inside an accepted folder, the other at the top under a name that would be left
// out. Both must fail, so the link check cannot wait until after the name filter.
TEST_F(WorldCopy, RefusesLinksAnywhereEvenWhereTheEntryWouldBeSkipped) {
    for (const char* link : {"region/linked", "skipped-name"}) {
        std::filesystem::remove_all(source);
        std::filesystem::remove_all(destination);
        std::filesystem::create_directories(destination);
        temp.write("source/level.dat", "L");
        std::filesystem::create_directories(source / "region");
        std::filesystem::create_directory_symlink(temp.path(), source / link);
        EXPECT_EQ(error_of(copy()), "World imports cannot contain links or junctions.") << link;
    }
}

TEST_F(WorldCopy, HoldsItsLimitsOfDepthAndEntries) {
    std::string deep = "region";
    // Adds 46 times "/d" to "region", which makes 47 components; the file itself is the 48th.
    for (int i = 1; i < 47; ++i) deep += "/d";
    temp.write("source/" + deep + "/file", "x");  // 48 components
    ASSERT_TRUE(copy()) << copy().error();
    // Existing targets are refused, so the destination is emptied before the same tree is copied
    // again.
    std::filesystem::remove_all(destination);
    std::filesystem::create_directories(destination);
    temp.write("source/" + deep + "/d/file", "x");  // 49
    counters = {};
    EXPECT_EQ(error_of(copy()), "World directory is too deep.");

    // Leaves level.dat as the sole entry, so each following copy adds exactly one to the preset
    // counter.
    std::filesystem::remove_all(source / "region");
    temp.write("source/level.dat", "x");
    counters = {.bytes = 0, .entries = world_copy_entry_limit - 1};
    EXPECT_TRUE(copy());  // the 100,000th entry
    counters.entries = world_copy_entry_limit;
    // Without this the refusal could come from the file that already exists instead of the entry
    // limit.
    std::filesystem::remove(destination / "level.dat");
    EXPECT_EQ(error_of(copy()), "World import contains too many files.");
}

// level.dat has 5 bytes. Starting at limit - 5 it ends exactly on the limit and passes; at limit -
// 4 it would be one byte over. Starting at UINT64_MAX - 1 the sum would wrap round to a small
// number, so overflow has its own check and text.
TEST_F(WorldCopy, RefusesBytesOverTheLimitAndAnExistingTarget) {
    temp.write("source/level.dat", "12345");
    counters.bytes = world_copy_byte_limit - 5;
    EXPECT_TRUE(copy());
    counters = {.bytes = world_copy_byte_limit - 4, .entries = 0};
    std::filesystem::remove(destination / "level.dat");
    EXPECT_EQ(error_of(copy()), "World copy exceeds the 8 GB import limit.");
    counters = {.bytes = UINT64_MAX - 1, .entries = 0};
    EXPECT_EQ(error_of(copy()), "World size overflow.");

    counters = {};
    // The target's old content must survive: the copy may not truncate or replace a file before it
    // notices that it exists.
    temp.write("stage/level.dat", "already there");
    EXPECT_NE(error_of(copy()).find("File exists"), std::string::npos);
    EXPECT_EQ(test::TempDir::read(destination / "level.dat"), "already there");
}

TEST_F(WorldCopy, RefusesBadNamesBelowTheTop) {
    temp.write("source/region/bad:name", "x");
    EXPECT_EQ(error_of(copy()), "Invalid server file or folder name.");
}

// A result that holds success means the move is allowed, hence the negation below. Paper to Spigot
// is refused with either flag; Vanilla to Spigot and Spigot to Paper are refused only when the
// flag is set.
TEST(WorldLayoutError, RefusesOnlyMovesThatNeedAManualMigration) {
    const struct {
        const char* source;
        const char* target;
        bool flag;
        bool refused;
    } cases[] = {
        {"spigot", "spigot", true, false}, {"spigot", "spigot", false, false}, {"paper", "spigot", false, true},
        {"paper", "spigot", true, true},   {"vanilla", "spigot", false, false}, {"vanilla", "spigot", true, true},
        {"spigot", "paper", false, false}, {"spigot", "paper", true, true},     {"vanilla", "paper", true, false},
        {"paper", "vanilla", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!world_layout_error(c.source, c.target, c.flag), c.refused) << c.source << " → " << c.target << " " << c.flag;
    EXPECT_EQ(error_of(world_layout_error("paper", "spigot", false)), std::string(manual_migration_text));
}

// A different case or one trailing space is enough to make a name foreign, so nothing may be
// trimmed or folded before the lookup.
TEST(WorldEntryNames, AreExactAndCaseSensitive) {
    for (const auto* name : {"level.dat", "level.dat_old", "DIM-1", "DIM1", "ruvo-rules.json", "icon.png"})
        EXPECT_TRUE(is_world_entry_name(name)) << name;
    for (const auto* name : {"session.lock", "Region", "dim1", "level.dat ", "uid.dat"})
        EXPECT_FALSE(is_world_entry_name(name)) << name;
}

TEST_F(WorldCopy, TheSessionLockExcludesTheGameBothWays) {
    if (!test::have_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    // Success with an empty optional: there was no lock file to take, which is not an error.
    auto none = world_in_use_check(source);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value()) << "no session.lock: nothing to hold";

    temp.write("source/session.lock", "\xE2\x98\x83");
    {
        // Another process holds the lock for the length of this block, as a running game would.
        const test::JvmSessionLock game(source / "session.lock");
        EXPECT_EQ(error_of(world_in_use_check(source)), std::string(world_in_use_text));
    }
    auto held = world_in_use_check(source);
    ASSERT_TRUE(held) << held.error();
    ASSERT_TRUE(held->has_value());
    EXPECT_FALSE(test::jvm_try_lock(source / "session.lock")) << "the game must not open the world while we copy";
    // Dropping the returned value releases the lock, so a caller has to keep it for as long as the
    // copy runs.
    held->reset();
    EXPECT_TRUE(test::jvm_try_lock(source / "session.lock"));
}

}  // namespace
}  // namespace ruvo::server

/*
 * Checks a guard that owns a freshly made folder inside a base folder and removes it with its
 * contents when its life ends. unique_stage_path gives the guard or an error text; keep() and a
 * move take the folder away from it. Several tests end the guard in an inner block and look at the
 * disk afterwards, since the removal happens in its destructor.
 */
#include "core/staging_dir.hpp"

#include <filesystem>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::core {
namespace {

namespace fs = std::filesystem;

class StagingDirTest : public test::TempDirTest {
protected:
    // Throws the error text, so a failed setup ends the test with its reason. Moving the guard out
    // leaves an empty one in the result, whose destruction removes nothing.
    StagingDir stage(const fs::path& base) {
        auto created = unique_stage_path(base);
        if (!created) throw std::runtime_error(created.error());
        return std::move(*created);
    }
};

TEST_F(StagingDirTest, CreatesAFreshlyNamedFolderRightInsideTheBase) {
    auto first = stage(temp.path());
    auto second = stage(temp.path());
    const std::regex shape(R"(\.ruvo-stage-[0-9a-f]{64})");
    for (const auto* dir : {&first, &second}) {
        EXPECT_EQ(dir->path().parent_path(), temp.path());
        EXPECT_EQ(dir->base(), temp.path());
        EXPECT_TRUE(std::regex_match(dir->path().filename().string(), shape)) << dir->path();
        EXPECT_TRUE(fs::is_directory(dir->path()));
    }
    EXPECT_NE(first.path(), second.path());
}

TEST_F(StagingDirTest, FailsWithoutAUsableBase) {
    temp.write("file", "x");
    const struct {
        fs::path base;
        const char* error;
    } cases[] = {
        {temp / "missing", "No such file or directory (os error 2)"},
        {temp / "missing" / "deeper", "No such file or directory (os error 2)"},
        {temp / "file", "Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        const auto created = unique_stage_path(c.base);
        ASSERT_FALSE(created) << c.base;
        EXPECT_EQ(created.error(), c.error) << c.base;
    }
    // A failed call must not have made the missing parents on its way.
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST_F(StagingDirTest, AKeptFolderOutlivesItsGuardWithItsContents) {
    fs::path kept;
    {
        auto dir = stage(temp.path());
        temp.write(dir.path().lexically_relative(temp.path()).string() + "/journal.json", "{}");
        // The path has to come from keep() itself, since the guard's own is empty from then on.
        kept = dir.keep();
        EXPECT_TRUE(dir.path().empty());
        auto moved = std::move(dir);  // a moved kept guard removes nothing either
    }
    EXPECT_TRUE(fs::exists(kept / "journal.json"));
}

TEST_F(StagingDirTest, RemovesItselfWithItsContentsButNeverFollowsLinks) {
    temp.write("outside/keep.txt", "keep");
    fs::path staged;
    {
        auto dir = stage(temp.path());
        staged = dir.path();
        temp.write(fs::relative(staged / "sub/file.bin", temp.path()).string(), "data");
        fs::create_directory_symlink(temp / "outside", staged / "folder-link");
        fs::create_symlink(temp / "outside" / "keep.txt", staged / "sub" / "file-link");
    }
    // symlink_status looks at the entry itself, so even a dangling link left here would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(staged)));
    EXPECT_EQ(test::TempDir::read(temp / "outside/keep.txt"), "keep");
}

TEST_F(StagingDirTest, LeavesAFolderTheOwnerMovedAwayOrReplaced) {
    temp.write("outside/keep.txt", "keep");
    {
        auto moved = stage(temp.path());
        temp.write(fs::relative(moved.path() / "world/level.dat", temp.path()).string(), "level");
        fs::rename(moved.path(), temp / "world-in-place");

        // A link in the staging folder's place resolves outside the base.
        auto replaced = stage(temp.path());
        // fs::remove takes a folder only when it is empty, which this one still is.
        fs::remove(replaced.path());
        fs::create_directory_symlink(temp / "outside", replaced.path());
    }
    EXPECT_EQ(test::TempDir::read(temp / "world-in-place/world/level.dat"), "level");
    EXPECT_EQ(test::TempDir::read(temp / "outside/keep.txt"), "keep");
}

TEST_F(StagingDirTest, ComparesTheBaseAsResolvedOnDisk) {
    fs::create_directory(temp / "real");
    fs::create_directory_symlink(temp / "real", temp / "alias");
    fs::path staged;
    {
        // The base is spelled through a link and a trailing dot, yet the folder lands in real. A
        // guard that compared spellings instead of resolved paths could take its own folder for a
        // foreign one and leave it behind.
        auto dir = stage(temp / "alias" / ".");
        staged = dir.path();
        EXPECT_TRUE(fs::is_directory(temp / "real" / staged.filename()));
    }
    EXPECT_FALSE(fs::exists(temp / "real" / staged.filename()));
}

TEST_F(StagingDirTest, MovesOwnershipAndCleansUpOnReassignment) {
    auto first = stage(temp.path());
    // Copied before the move, which empties the path of the guard it leaves.
    const auto first_path = first.path();
    std::optional<StagingDir> holder(std::move(first));
    EXPECT_TRUE(first.path().empty());
    EXPECT_TRUE(fs::is_directory(first_path));

    auto second = stage(temp.path());
    const auto second_path = second.path();
    *holder = std::move(second);  // the first folder goes now, the second stays owned
    EXPECT_FALSE(fs::exists(first_path));
    EXPECT_TRUE(fs::is_directory(second_path));
    holder.reset();
    EXPECT_FALSE(fs::exists(second_path));
}

}  // namespace
}  // namespace ruvo::core

// The guard of a temporary path: whatever lies there goes when the guard does, a link is removed
// as a link and never followed.

#include "core/temp_path_guard.hpp"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::core {
namespace {

namespace fs = std::filesystem;

class TempPathGuardTest : public test::TempDirTest {};

TEST_F(TempPathGuardTest, RemovesAFileAFolderTreeOrNothing) {
    temp.write("file.part-1-0", "partial");
    temp.write("tree/a/b.txt", "x");
    {
        TempPathGuard file(temp / "file.part-1-0");
        TempPathGuard tree(temp / "tree");
        TempPathGuard never_made(temp / "missing.part-1-1");
    }
    EXPECT_TRUE(test::names_in(temp.path()).empty());
}

TEST_F(TempPathGuardTest, RemovesALinkWithoutTouchingWhatItPointsTo) {
    temp.write("kept/inside.txt", "stays");
    fs::create_directory_symlink(temp / "kept", temp / "link");
    { TempPathGuard link(temp / "link"); }
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "link")));
    EXPECT_EQ(test::TempDir::read(temp / "kept/inside.txt"), "stays");
}

TEST_F(TempPathGuardTest, AMovedGuardRemovesOnceAndOnlyFromItsNewOwner) {
    temp.write("f", "x");
    std::optional<TempPathGuard> moved;
    {
        TempPathGuard first(temp / "f");
        moved.emplace(std::move(first));
    }
    EXPECT_TRUE(fs::exists(temp / "f"));
    moved.reset();
    EXPECT_FALSE(fs::exists(temp / "f"));
}

}  // namespace
}  // namespace ruvo::core

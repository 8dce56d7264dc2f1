/*
 * Renames files and folders inside a temporary folder and checks that the move goes through when
 * the new name is free and is refused when something already has it. After a refusal the tests
 * also look at what is on disk, because an error alone would not show that both sides were left as
 * they were.
 */
#include "platform/rename.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::platform {
namespace {

namespace fs = std::filesystem;

class RenameNoReplace : public test::TempDirTest {};

TEST_F(RenameNoReplace, MovesFilesAndFoldersToAFreeName) {
    // The folder has a file in it, to show that the content moves along with it.
    temp.write("old/inner.txt", "kept");
    temp.write("file.txt", "file");
    ASSERT_TRUE(rename_no_replace(temp / "old", temp / "new"));
    ASSERT_TRUE(rename_no_replace(temp / "file.txt", temp / "moved.txt"));
    EXPECT_FALSE(fs::exists(temp / "old"));
    EXPECT_EQ(test::TempDir::read(temp / "new/inner.txt"), "kept");
    EXPECT_EQ(test::TempDir::read(temp / "moved.txt"), "file");
}

TEST_F(RenameNoReplace, RefusesWhateverStandsAtTheNewName) {
    temp.write("source.txt", "source");
    temp.write("taken.txt", "taken");
    fs::create_directory(temp / "source-dir");
    fs::create_directory(temp / "empty-dir");
    // The link's target does not exist, so fs::exists, which follows links, would call this name
    // free. The link itself still occupies it.
    fs::create_symlink(temp / "nowhere", temp / "dangling");
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"source.txt", "taken.txt"},
        {"source-dir", "empty-dir"},  // a plain rename would replace an empty folder
        {"source-dir", "dangling"},
        {"source.txt", "dangling"},
    };
    for (const auto& c : cases) {
        // The cases share their sources and targets, so a rename that wrongly succeeded would also
        // disturb the rows after it.
        const auto result = rename_no_replace(temp / c.from, temp / c.to);
        ASSERT_FALSE(result) << c.from << " -> " << c.to;
        EXPECT_EQ(result.error(), "File exists (os error 17)");
    }
    EXPECT_EQ(test::TempDir::read(temp / "taken.txt"), "taken");
    EXPECT_TRUE(fs::is_directory(temp / "source-dir"));
    // Looks at the link itself without following it, so a link that was replaced would be noticed.
    EXPECT_TRUE(fs::is_symlink(temp / "dangling"));
}

TEST_F(RenameNoReplace, ReportsAMissingSource) {
    // The new name is free, so the error can only be about the source.
    const auto result = rename_no_replace(temp / "missing", temp / "new");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ruvo::platform

// Removing one cache entry: what counts as there, how links go, and the failure texts.

#include "versions/upkeep/cache_entry.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;

class CacheEntryTest : public test::TempDirTest {};

// Absence counts as success too, but adds no label, so the labels tell what was really removed.
TEST_F(CacheEntryTest, RemovesWhatIsThereAndLabelsOnlyThat) {
    temp.write("folder/inner/file.bin", "x");
    temp.write("file.bin", "x");
    // The target does not exist, which makes the link dangling. It still occupies its name, so it
    // must be removed and labelled like a real entry.
    fs::create_directory_symlink(temp / "missing", temp / "dangling");
    struct Case {
        const char* name;
        bool labelled;
    };
    for (const Case& c : {Case{"folder", true}, Case{"file.bin", true}, Case{"dangling", true}, Case{"absent", false}}) {
        // The earlier label shows that new ones are appended: a removal leaves two labels, while
        // the absent entry leaves this one alone.
        std::vector<std::string> labels{"earlier"};
        ASSERT_TRUE(remove_cache_entry(temp / c.name, "Label", labels)) << c.name;
        // Asks about the entry itself without following links. A plain exists() would say that the
        // dangling link is gone even while it is still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp / c.name))) << c.name;
        EXPECT_EQ(labels.size(), c.labelled ? 2u : 1u) << c.name;
        EXPECT_EQ(labels.back(), c.labelled ? "Label" : "earlier") << c.name;
    }
}

// Covers a link to a folder and a link to a file. In both cases the name in the cache goes, while
// the content it points to has to survive, since it may belong to something else.
TEST_F(CacheEntryTest, ALinkGoesAsALinkAndItsTargetStays) {
    temp.write("elsewhere/libraries/keep.jar", "jar");
    fs::create_directory_symlink(temp / "elsewhere" / "libraries", temp / "libraries");
    temp.write("elsewhere/options.txt", "x");
    fs::create_symlink(temp / "elsewhere" / "options.txt", temp / "options-link");
    std::vector<std::string> labels;
    ASSERT_TRUE(remove_cache_entry(temp / "libraries", "Libraries", labels));
    ASSERT_TRUE(remove_cache_entry(temp / "options-link", "Options", labels));
    EXPECT_EQ(labels, (std::vector<std::string>{"Libraries", "Options"}));
    // Reading the files through their real paths proves that the removal did not reach through the
    // links.
    EXPECT_EQ(test::TempDir::read(temp / "elsewhere" / "libraries" / "keep.jar"), "jar");
    EXPECT_EQ(test::TempDir::read(temp / "elsewhere" / "options.txt"), "x");
}

// Here the link sits deeper, inside a real folder that is removed as a tree. The walk must delete
// the link and not descend into it, or the world outside the cache would be lost.
TEST_F(CacheEntryTest, LinksInsideAFolderAreNotEntered) {
    temp.write("elsewhere/world/level.dat", "world");
    temp.write("cache/a.bin", "a");
    fs::create_directory_symlink(temp / "elsewhere" / "world", temp / "cache" / "world");
    std::vector<std::string> labels;
    ASSERT_TRUE(remove_cache_entry(temp / "cache", "Cache", labels));
    EXPECT_FALSE(fs::exists(temp / "cache"));
    EXPECT_EQ(test::TempDir::read(temp / "elsewhere" / "world" / "level.dat"), "world");
}

TEST_F(CacheEntryTest, AFailedRemovalGivesItsTextAndNoLabel) {
    temp.write("folder/file.bin", "x");
    temp.write("file.bin", "x");
    // Both removals fail without touching the disk, and a single attempt keeps the folder case
    // from being repeated.
    const CacheRemoval refusing{
        .folder_attempts = 1,
        .remove_tree = [](const fs::path&) { return std::make_error_code(std::errc::device_or_resource_busy); },
        .remove_file = [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); },
    };
    std::vector<std::string> labels;
    const auto folder = remove_cache_entry(temp / "folder", "Folder", labels, refusing);
    ASSERT_FALSE(folder);
    // Folders and plain files have different wording, and the path stands in brackets only for
    // folders. The numbers are the Linux error codes, 16 for a busy resource and 13 for denied
    // permission.
    EXPECT_EQ(folder.error(), "Could not delete cache folder (" + (temp / "folder").string() +
                                  "): Device or resource busy (os error 16)");
    const auto file = remove_cache_entry(temp / "file.bin", "File", labels, refusing);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Could not delete " + (temp / "file.bin").string() + ": Permission denied (os error 13)");
    // Neither failure may leave a label, or the caller would report as removed something that is
    // still on the disk.
    EXPECT_TRUE(labels.empty());
    EXPECT_TRUE(fs::exists(temp / "folder" / "file.bin"));
}

// What decides is whether the folder is still there afterwards, not the error alone.
TEST_F(CacheEntryTest, AFolderGoneAfterAFailedRemovalCountsAsRemoved) {
    temp.write("folder/file.bin", "x");
    const CacheRemoval vanishing{
        .folder_attempts = 1,
        .remove_tree =
            [](const fs::path& path) {
                // Deletes the folder for real and then claims it was busy, as when something else
                // finishes the removal in the meantime.
                fs::remove_all(path);
                return std::make_error_code(std::errc::device_or_resource_busy);
            },
    };
    std::vector<std::string> labels;
    ASSERT_TRUE(remove_cache_entry(temp / "folder", "Folder", labels, vanishing));
    EXPECT_EQ(labels, std::vector<std::string>{"Folder"});
}

TEST_F(CacheEntryTest, ListsFoldersByNameWithoutFiles) {
    // Folder b is created before a, so the expected order comes from sorting by name and not from
    // creation.
    temp.write("list/b/x", "x");
    temp.write("list/a/x", "x");
    temp.write("list/plain.txt", "x");
    temp.write("target/x", "x");
    fs::create_directory_symlink(temp / "target", temp / "list" / "c-link");
    std::vector<std::string> names;
    for (const ListedFolder& folder : folders_in(temp / "list")) {
        names.push_back(folder.name);
        // The path of a linked folder is that of the link in the list, not of its target, so
        // removing it would take away just the link.
        EXPECT_EQ(folder.path, temp / "list" / folder.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c-link"}));
    // A folder that does not exist gives an empty list, so callers need no check beforehand.
    EXPECT_TRUE(folders_in(temp / "no-such-folder").empty());
}

}  // namespace
}  // namespace ruvo::versions

// Which entries of the pack folder are packs, and their order.

#include "resource_packs/pack_folder_scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::pack_folder_scan_test {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Each entry tests one rule, and just two of them may remain. MyPack.ZIP shows that the extension
// ignores case and that the content is not checked.
TEST(PackFolderScan, ZipsAndPackFoldersOnlyNeverLinksOrHiddenNames) {
    test::TempDir game;
    const fs::path folder = game / "resourcepacks";
    game.write("resourcepacks/MyPack.ZIP", "not even a zip");
    game.write("resourcepacks/notes.txt", "");
    game.write("resourcepacks/.hidden.zip", "");
    game.write("resourcepacks/Folder/pack.mcmeta", "{}");
    game.write("resourcepacks/Bare/readme.txt", "");
    // Here pack.mcmeta is itself a folder, which does not make Odd a pack.
    fs::create_directories(folder / "Odd" / "pack.mcmeta");
    game.write("resourcepacks/Archive.zip/pack.png", "");  // a folder named like a zip
    // The first two links lead to valid packs, so they are left out for being links and not for
    // their targets.
    fs::create_directory_symlink(folder / "Folder", folder / "Linked");
    fs::create_symlink(folder / "MyPack.ZIP", folder / "linked.zip");
    fs::create_symlink(game / "elsewhere.zip", folder / "dangling.zip");
    ASSERT_EQ(::mkfifo((folder / "pipe.zip").c_str(), 0600), 0);

    const auto names = scan_resource_pack_folder(folder);
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (Names{"Folder", "MyPack.ZIP"}));
}

TEST(PackFolderScan, AMissingFolderHasNoPacksAndAFileInItsPlaceIsAnError) {
    test::TempDir game;
    EXPECT_EQ(scan_resource_pack_folder(game / "resourcepacks"), Names{});
    game.write("resourcepacks", "a file");
    const auto names = scan_resource_pack_folder(game / "resourcepacks");
    ASSERT_FALSE(names);
    // This is ENOTDIR, error 20 on Linux; a missing folder gives an empty list instead.
    EXPECT_EQ(names.error(), "Not a directory (os error 20)");
}

TEST(PackFolderScan, NamesSortByUnicodeLowerCaseKeepingTheOrderOfEqualOnes) {
    Names names{"c", "b.zip", "a.zip", "Émile.zip", "A.zip", "émile.ZIP", "B"};
    sort_pack_names(names);
    // "B" comes before "b.zip" because "b" is its prefix. É and é compare equal only with Unicode
    // lowering, and as equals they keep their input order, like a.zip and A.zip.
    EXPECT_EQ(names, (Names{"a.zip", "A.zip", "B", "b.zip", "c", "Émile.zip", "émile.ZIP"}));
}

}  // namespace ruvo::resource_packs::pack_folder_scan_test

#include "resource_packs/free_pack_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

namespace ruvo::resource_packs {
namespace {

namespace fs = std::filesystem;
using FreePackPathTest = test::TempDirTest;

TEST_F(FreePackPathTest, TakenNamesCountUpAndKeepTheirExtension) {
    temp.write("Faithful.zip", "PK");
    temp.write("Faithful (2).zip", "PK");
    fs::create_directory(temp / "Textures");
    fs::create_directory(temp / "Textures (2)");
    temp.write("Pack.", "PK");

    EXPECT_EQ(choose_free_pack_path(temp.path(), "Faithful.zip"), temp / "Faithful (3).zip");
    EXPECT_EQ(choose_free_pack_path(temp.path(), "Textures"), temp / "Textures (3)");
    EXPECT_EQ(choose_free_pack_path(temp.path(), "Pack."), temp / "Pack (2).");
    EXPECT_EQ(choose_free_pack_path(temp.path(), "New.zip"), temp / "New.zip");
}

TEST_F(FreePackPathTest, ADanglingLinkIsNoPackSoItsNameIsFree) {
    fs::create_symlink(temp / "nowhere", temp / "Gone.zip");
    EXPECT_EQ(choose_free_pack_path(temp.path(), "Gone.zip"), temp / "Gone.zip");
}

TEST_F(FreePackPathTest, AfterNineHundredNinetyNineTheNameGetsTheTime) {
    temp.write("P.zip", "");
    for (int i = 2; i <= 999; ++i) temp.write("P (" + std::to_string(i) + ").zip", "");
    const auto chosen = choose_free_pack_path(temp.path(), "P.zip").filename().string();
    EXPECT_TRUE(chosen.starts_with("P-")) << chosen;
    EXPECT_TRUE(chosen.ends_with(".zip")) << chosen;
    EXPECT_EQ(chosen.find_first_not_of("0123456789", 2), chosen.size() - 4) << chosen;
}

TEST(IncomingPathTest, TheExtensionGivesWayToZipIncoming) {
    EXPECT_EQ(incoming_path_for("/f/Pack (2).zip"), fs::path("/f/Pack (2).zip.incoming"));
    EXPECT_EQ(incoming_path_for("/f/Pack.ZIP"), fs::path("/f/Pack.zip.incoming"));
}

TEST(FileNameFromOutsideTest, BothSlashesSeparate) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"C:\\Downloads\\My Pack.zip", "My Pack.zip"},
        {"sub/Pack.zip", "Pack.zip"},
        {"sub\\Pack.zip\\", "Pack.zip"},
        {"a/./Pack.zip/.", "Pack.zip"},
        {"Pack.zip", "Pack.zip"},
        {"a/..", ""},
        {"..", ""},
        {"", ""},
        {"\\/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(file_name_from_outside(c.text), c.name) << c.text;
}

TEST_F(FreePackPathTest, AnIncomingFileHeldByAnotherDropPassesItsNameOn) {
    temp.write("Pack.zip.incoming", "someone else's bytes");
    auto first = create_incoming_file(temp.path(), "Pack.zip");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->destination, temp / "Pack (2).zip");
    EXPECT_EQ(first->incoming, temp / "Pack (2).zip.incoming");
    EXPECT_EQ(test::TempDir::read(temp / "Pack.zip.incoming"), "someone else's bytes");

    auto second = create_incoming_file(temp.path(), "Pack.zip");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->destination, temp / "Pack (3).zip");
}

TEST_F(FreePackPathTest, ANameTakenBeforeTheRenameMovesOnAndReplacesNothing) {
    const auto work = temp.write(".work", "new");
    temp.write("Pack.zip", "old");
    auto placed = move_onto_free_name(work, temp / "Pack.zip", "Pack.zip");
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed, temp / "Pack (2).zip");
    EXPECT_EQ(test::TempDir::read(temp / "Pack.zip"), "old");
    EXPECT_EQ(test::TempDir::read(temp / "Pack (2).zip"), "new");
}

TEST_F(FreePackPathTest, AFailedRenameRemovesTheTemporary) {
    fs::create_directory(temp / "work");
    temp.write("work/pack.mcmeta", "{}");
    auto placed = move_onto_free_name(temp / "work", temp / "missing-folder" / "Pack", "Pack");
    ASSERT_FALSE(placed);
    EXPECT_NE(placed.error().find("os error"), std::string::npos) << placed.error();
    EXPECT_FALSE(fs::exists(temp / "work"));
}

}  // namespace
}  // namespace ruvo::resource_packs

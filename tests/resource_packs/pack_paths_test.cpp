/*
 * Pins down which strings may become file names in the resource pack folder and the conversion
 * store, and which paths the helpers then hand back or refuse. The plain tests feed names, game
 * versions and conversion ids to the validators alone. The fixture tests work on a real temporary
 * game folder with links in it, where a name that passes the validators can still be refused for
 * what it points at. Error texts are compared whole, so rewording a message breaks these tests.
 */
#include "resource_packs/pack_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::pack_paths_test {

namespace fs = std::filesystem;

struct NameCase {
    std::string_view name;
    bool valid;
};

// These strings need static lifetime: NameCase holds only a view, so a temporary built inside the
// case table would be gone before the loop reads it.
const std::string long_name(300, 'a');
const std::string version_of_32(32, '1');
const std::string version_of_33(33, '1');

TEST(PackNames, TheRuleRefusesHiddenSeparatedAndControlNames) {
    // The refused names cover both separators, a drive-style colon, a leading dot, control
    // characters (U+0085 is two bytes in UTF-8) and bytes that are not UTF-8. A question mark,
    // blanks, letters beyond ASCII and 300 characters all pass.
    const NameCase cases[] = {
        {"", false},           {".", false},          {"..", false},
        {".hidden.zip", false}, {"a/b.zip", false},    {"a\\b.zip", false},
        {"C:x.zip", false},    {"tab\there", false},  {"next\u0085line", false},
        {"del\x7f", false},    {"bad\xff.zip", false}, {"Faithful.zip", true},
        {"what?.zip", true},   {long_name, true}, {"Pack (2).zip", true},
        {"ünïcødé", true},
    };
    for (const auto& [name, valid] : cases) {
        EXPECT_EQ(is_valid_pack_name(name), valid) << name;
        // The yes/no form and the form with an error text must agree on each name.
        EXPECT_EQ(validate_pack_name(name).has_value(), valid) << name;
    }
    EXPECT_EQ(validate_pack_name("..").error(), "Invalid resource pack name.");
}

TEST(PackNames, GameVersionsAndConversionIds) {
    // 32 characters is the longest version accepted. A dot or dash may stand inside but not first,
    // and a slash, a blank or a letter beyond ASCII is refused.
    const NameCase versions[] = {
        {"1.21.4", true}, {"26.1", true}, {"1.20.5-pre1", true}, {"24w14a", true},
        {version_of_32, true}, {version_of_33, false}, {"", false},
        {".1", false}, {"-1", false}, {"1.21 ", false}, {"../../x", false}, {"1/2", false},
        {"1.21é", false},
    };
    for (const auto& [version, valid] : versions) EXPECT_EQ(is_valid_mc_version(version), valid) << version;

    const std::string id(64, 'a');
    EXPECT_TRUE(is_valid_conversion_id(id));
    EXPECT_TRUE(is_valid_conversion_id(std::string(64, 'F')));
    EXPECT_FALSE(is_valid_conversion_id(std::string(63, 'a')));
    EXPECT_FALSE(is_valid_conversion_id(std::string(65, 'a')));
    // The length is right here, so only the check for hex digits can refuse this id.
    std::string with_g(63, 'a');
    with_g.push_back('g');
    EXPECT_FALSE(is_valid_conversion_id(with_g));
}

class PackFolderPaths : public ::testing::Test {
protected:
    test::TempDir game;
    test::TempDir outside;
    // Built from game, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path packs = pack_folder(game.path());

    void SetUp() override {
        game.write("resourcepacks/A.zip", "zip");
        fs::create_directories(packs / "folder");
        outside.write("elsewhere.zip", "zip");
        // Two kinds of link: "out" leads to another folder, while "inner.zip" points at a pack in
        // the same folder. Each must get a refusal of its own.
        fs::create_directory_symlink(outside.path(), packs / "out");
        fs::create_symlink(packs / "A.zip", packs / "inner.zip");
    }
};

TEST_F(PackFolderPaths, ResolvingANameGivesEachRefusalItsText) {
    EXPECT_EQ(resolve_pack_path(packs, "A.zip").value(), packs / "A.zip");
    EXPECT_EQ(resolve_pack_path(packs, "folder").value(), packs / "folder");
    EXPECT_EQ(resolve_pack_path(packs, "../A.zip").error(), "Invalid resource pack name.");
    EXPECT_EQ(resolve_pack_path(packs, "Missing.zip").error(), "Resource pack \"Missing.zip\" was not found.");
    // This entry is a link too, but the text about leaving the folder wins over the one about
    // links.
    EXPECT_EQ(resolve_pack_path(packs, "out").error(), "Resource pack is outside the selected resource pack folder.");
    EXPECT_EQ(resolve_pack_path(packs, "inner.zip").error(),
              "Symlinked resource packs are skipped so nothing outside the folder is touched.");
}

TEST_F(PackFolderPaths, TheStoreFolderIsCreatedAndVersionsNeverLeaveIt) {
    const std::string id(64, 'c');
    const auto folder = conversion_store_dir(game.path(), id);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_TRUE(fs::is_directory(game.path() / ".ruvo" / "resource-pack-conversions" / id));
    EXPECT_EQ(conversion_store_dir(game.path(), "nothex").error(), "Invalid conversion id.");

    EXPECT_EQ(converted_copy_path(game.path(), id, "1.21.4").value(), *folder / "1.21.4.zip");
    EXPECT_EQ(converted_copy_path(game.path(), id, "../../x").error(), "Invalid Minecraft version.");

    // A marker planted outside the store must not count for a version that climbs out.
    game.write(".ruvo/x.deleted", "deleted by user");
    // Joined without a check, the path would be
    // .ruvo/resource-pack-conversions/<id>/../../x.deleted, which is the planted .ruvo/x.deleted.
    // The answer must come from refusing the version, not from looking at the disk.
    EXPECT_FALSE(copy_deleted_marker_exists(game.path(), id, "../../x"));
    // A malformed id answers false here, where conversion_store_dir gives an error.
    EXPECT_FALSE(copy_deleted_marker_exists(game.path(), "short", "1.21.4"));
    EXPECT_FALSE(copy_deleted_marker_exists(game.path(), id, "1.21.4"));
    game.write(".ruvo/resource-pack-conversions/" + id + "/1.21.4.deleted", "deleted by user");
    EXPECT_TRUE(copy_deleted_marker_exists(game.path(), id, "1.21.4"));
}

TEST_F(PackFolderPaths, AStoreFolderLinkedOutOfTheStoreIsRefused) {
    const std::string id(64, 'd');
    fs::create_directories(conversion_store_root(game.path()));
    // The id is well formed, so only a check of where the folder really leads can catch this.
    fs::create_directory_symlink(outside.path(), conversion_store_root(game.path()) / id);
    EXPECT_EQ(conversion_store_dir(game.path(), id).error(), "Conversion store path escaped its folder.");
}

}  // namespace ruvo::resource_packs::pack_paths_test

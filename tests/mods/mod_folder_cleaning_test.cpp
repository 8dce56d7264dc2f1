/*
 * Checks which jar names count as the interface mod, and what cleaning a pack folder deletes and
 * reports. The fixture makes an empty pack folder, each test puts entries in it, and clean() runs
 * the deletion with empty lists of wanted and kept files unless told otherwise. The returned names
 * are then compared with what is left on disk.
 */
#include "mods/mod_folder_cleaning.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;

TEST(InterfaceModJarName, IsTheRuvoUiPrefixAndTheJarEndingInAnyCase) {
    const struct {
        std::string_view name;
        bool matches;
    } cases[] = {
        {"ruvoui.jar", true},  {"RuvoUI-1.2.jar", true}, {"RUVOUI-x.JAR", true}, {"ruvoui-fabric.Jar", true},
        {"ruvou.jar", false},  {"xruvoui.jar", false},   {"ruvoui.jar.bak", false}, {"ruvoui", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_ruvoui_jar_name(c.name), c.matches) << c.name;
}

class FolderCleaningTest : public test::TempDirTest {
protected:
    // The folder member is set before this body runs, so its path is ready to be created.
    FolderCleaningTest() { fs::create_directories(folder); }
    std::vector<std::string> clean(const std::vector<ModFileSpec>& files = {}, const std::vector<std::string>& keep = {}) {
        // The options hold pointers to the two lists, so both must outlive the call; default
        // arguments do, as they last to the end of the caller's full expression.
        return clean_mods_folder(folder, {.files = &files, .keep = &keep, .preserve_ruvoui = false});
    }
    const fs::path folder = temp / "pack";
};

// The deletion takes the entry as it is on disk; the answer names it lossily.
TEST_F(FolderCleaningTest, ANameThatIsNotUtf8IsDeletedAndReportedLossily) {
    temp.write("pack/\xFF.jar", "x");
    temp.write("pack/.jar", "x");
    EXPECT_EQ(clean().size(), 2U);
    EXPECT_TRUE(fs::is_empty(folder));
    temp.write("pack/\xFF.jar", "x");
    // 0xFF can't occur in UTF-8, so it is reported as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(clean(), std::vector<std::string>{"\xEF\xBF\xBD.jar"});
}

TEST_F(FolderCleaningTest, ALinkGoesAsItselfAndAMissingFolderIsNoFault) {
    const auto outside = temp.write("outside.jar", "keep me");
    // The link's target lies outside the folder, so a deletion that followed the link would lose
    // it.
    fs::create_symlink(outside, folder / "linked.jar");
    EXPECT_EQ(clean(), std::vector<std::string>{"linked.jar"});
    EXPECT_EQ(test::TempDir::read(outside), "keep me");
    const std::vector<ModFileSpec> none;
    const std::vector<std::string> keep;
    EXPECT_TRUE(clean_mods_folder(temp / "missing", {.files = &none, .keep = &keep}).empty());
}

}  // namespace
}  // namespace ruvo::mods

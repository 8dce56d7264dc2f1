/*
 * Checks how the chosen shader pack of a game folder is stored, read back, cleared and resolved to
 * a file. The choice can stand in three places: the launcher's own record in .ruvo, the shaderPack
 * line of optionsshaders.txt and the one in config/iris.properties. Reading tries them in that
 * order, while writing and clearing have to keep them in step. The tests work on real files below
 * the fixture's game folder, so state carries over between calls unless a test empties the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "shader_fixtures.hpp"
#include "shaders/active_shader.hpp"

namespace ruvo::shaders {
namespace {

namespace fs = std::filesystem;

class ActiveShaderTest : public test_fixtures::ShaderFolderTest {
protected:
    std::string options() const { return test::TempDir::read(game() / "optionsshaders.txt"); }
};

// A line whose key is shaderPack, after optional spaces or tabs, is replaced whole but keeps its
// own line ending, and repeated lines are all replaced. Without such a line one is appended, after
// a line break if the last line lacks it: "a=1" becomes "a=1\nshaderPack=New.zip\n". The key is
// matched by exact case, so shaderpack=old stays and a new line follows it.
TEST_F(ActiveShaderTest, RewritesTheSettingLineByteForByte) {
    struct Case {
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases{
        {"a=1\r\nshaderPack=old\r\nb=2", "a=1\r\nshaderPack=New.zip\r\nb=2"},
        {"a=1", "a=1\nshaderPack=New.zip\n"},
        {"a=1\r\n", "a=1\r\nshaderPack=New.zip\n"},
        {"  \tshaderPack=old\n", "shaderPack=New.zip\n"},
        {"shaderPack=x\nk=v\nshaderPack=y", "shaderPack=New.zip\nk=v\nshaderPack=New.zip"},
        {"shaderpack=old\n", "shaderpack=old\nshaderPack=New.zip\n"},
        {"shaderPack=\n", "shaderPack=New.zip\n"},
        {"", "shaderPack=New.zip\n"},
        // Bytes that are no UTF-8 stay exactly as they were.
        {"name=\xff\xfe caf\xe9\nshaderPack=old\n", "name=\xff\xfe caf\xe9\nshaderPack=New.zip\n"},
    };
    for (const auto& [before, after] : cases) {
        write("optionsshaders.txt", before);
        ASSERT_TRUE(set_shader_pack_line(game() / "optionsshaders.txt", "New.zip"));
        EXPECT_EQ(options(), after) << before;
    }
}

TEST_F(ActiveShaderTest, AMissingFileIsCreatedAndAnUnreadableOneIsLeftAlone) {
    // Neither the folder nor the file exists yet, so the call has to make both.
    ASSERT_TRUE(set_shader_pack_line(game() / "new" / "optionsshaders.txt", "(off)"));
    EXPECT_EQ(test::TempDir::read(game() / "new" / "optionsshaders.txt"), "shaderPack=(off)\n");

    // A folder in the file's place cannot be read: nothing may replace it.
    fs::create_directories(game() / "optionsshaders.txt" / "inside");
    const auto refused = set_shader_pack_line(game() / "optionsshaders.txt", "New.zip");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(game() / "optionsshaders.txt" / "inside"));
    // A refused change must not leave its temporary file behind.
    EXPECT_FALSE(fs::exists(game() / "optionsshaders.tmp-cloud"));
}

// A record that is off, blank, invalid or not UTF-8 is passed over and the options file decides.
// There "(off)" and "(Internal)" are answers in themselves and end the search without a pack, so
// Iris.zip is not reached. An empty value, a missing key or a file that is not UTF-8 lets the
// search go on to the iris file.
TEST_F(ActiveShaderTest, ReadsTheChoiceInOrderOfPrecedence) {
    struct Case {
        const char* label;
        std::optional<std::string> record;
        std::optional<std::string> options;
        std::optional<std::string> iris;
        std::optional<std::string> choice;
    };
    // In the case of the skipped values, names with a slash, colon, backslash or control character
    // are passed over line by line until "  Good.zip " is found, which is trimmed.
    const std::vector<Case> cases{
        {"record wins", "Mine.zip\n", "shaderPack=Game.zip\n", "shaderPack=Iris.zip\n", "Mine.zip"},
        {"record off", "(OFF)", "shaderPack=Game.zip\n", std::nullopt, "Game.zip"},
        {"record blank", "   ", "shaderPack=Game.zip\n", std::nullopt, "Game.zip"},
        {"record invalid", "../x", "shaderPack=Game.zip\n", std::nullopt, "Game.zip"},
        {"record not utf-8", "M\xff.zip", "shaderPack=Game.zip\n", std::nullopt, "Game.zip"},
        {"options off stops", std::nullopt, "shaderPack=(off)\n", "shaderPack=Iris.zip\n", std::nullopt},
        {"options internal", std::nullopt, "shaderPack=(Internal)\n", "shaderPack=Iris.zip\n", std::nullopt},
        {"options empty value", std::nullopt, "shaderPack=\n", "shaderPack=Iris.zip\n", "Iris.zip"},
        {"options without key", std::nullopt, "a=1\n", "# c\nx=y\nshaderPack=Iris.zip\n", "Iris.zip"},
        {"options not utf-8", std::nullopt, "shaderPack=G\xff.zip\n", "shaderPack=Iris.zip\n", "Iris.zip"},
        {"bad values skipped", std::nullopt, "shaderPack=a/b\nshaderPack=c:d\nshaderPack=e\\f\nshaderPack=g\x01h\n"
                                             "  shaderPack=  Good.zip \r\n", std::nullopt, "Good.zip"},
        {"nothing anywhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Clears the files of the previous case. A leftover record would win over the files the
        // next case is about.
        fs::remove_all(game());
        if (c.record) write(".ruvo/active-shader.txt", *c.record);
        if (c.options) write("optionsshaders.txt", *c.options);
        if (c.iris) write("config/iris.properties", *c.iris);
        EXPECT_EQ(read_active_shader(game()), c.choice) << c.label;
    }
}

TEST_F(ActiveShaderTest, WritingAndClearingTouchEveryPlace) {
    ASSERT_TRUE(write_active_shader(game(), "Pack.zip"));
    EXPECT_EQ(test::TempDir::read(game() / ".ruvo" / "active-shader.txt"), "Pack.zip");
    EXPECT_EQ(options(), "shaderPack=Pack.zip\n");
    EXPECT_FALSE(fs::exists(game() / "config")) << "the loader's folder is never made";

    // The iris file is updated only where it already exists, so it is created here before
    // clearing. The comment line in it has to survive.
    write("config/iris.properties", "# iris\nshaderPack=old\n");
    ASSERT_TRUE(clear_active_shader_files(game()));
    EXPECT_FALSE(fs::exists(game() / ".ruvo" / "active-shader.txt"));
    EXPECT_EQ(options(), "shaderPack=(off)\n");
    EXPECT_EQ(test::TempDir::read(game() / "config" / "iris.properties"), "# iris\nshaderPack=(off)\n");
    // The record is gone and the options file says "(off)", which stops the search before the iris
    // file is read.
    EXPECT_EQ(read_active_shader(game()), std::nullopt);
    ASSERT_TRUE(clear_active_shader_files(game())) << "clearing twice is fine";
}

TEST_F(ActiveShaderTest, ALegacyLauncherFolderIsCarriedOver) {
    write(".vosmarel/active-shader.txt", "Old.zip");
    // Reading has a side effect here: the record from the old folder is found and afterwards
    // exists under .ruvo.
    EXPECT_EQ(read_active_shader(game()), "Old.zip");
    EXPECT_TRUE(fs::exists(game() / ".ruvo" / "active-shader.txt"));
}

// The name is checked first, so "..", hidden names and names with a slash fail without a look at
// the folder. A link leading outside and a link to a pack in the same folder are both refused, but
// with different texts.
TEST_F(ActiveShaderTest, ResolvesOnlyPacksDirectlyInTheFolder) {
    write("shaderpacks/Pack.zip", "PK");
    write("outside/Other.zip", "PK");
    fs::create_symlink(game() / "outside" / "Other.zip", packs() / "Out.zip");
    fs::create_symlink(packs() / "Pack.zip", packs() / "Alias.zip");
    struct Case {
        std::string name;
        std::string error;
    };
    const std::vector<Case> cases{
        {"..", "Invalid shader pack name."},
        {".hidden", "Invalid shader pack name."},
        {"a/b", "Invalid shader pack name."},
        {"", "Invalid shader pack name."},
        {"Missing.zip", "Shader pack \"Missing.zip\" was not found."},
        {"Out.zip", "Refusing to touch a shader outside the shaderpacks folder."},
        {"Alias.zip", "Symlinked shader packs are skipped."},
    };
    for (const auto& [name, error] : cases) {
        const auto resolved = resolve_shader_pack(packs(), name);
        ASSERT_FALSE(resolved) << name;
        EXPECT_EQ(resolved.error(), error) << name;
    }
    // The result is the canonical path, so a game folder that is itself reached through a link
    // still compares equal.
    EXPECT_EQ(resolve_shader_pack(packs(), "Pack.zip"), fs::canonical(packs() / "Pack.zip"));
}

// Both rewrite the game's files through the same temporary names.
TEST_F(ActiveShaderTest, ChoicesMadeAtTheSameTimeAllSucceed) {
    // With the iris file in place both threads rewrite two files of the game besides the record,
    // which gives the calls more chances to meet.
    write("config/iris.properties", "shaderPack=old\n");
    // Each jthread joins when it is destroyed, so the test does not end before both loops have.
    // Which choice stands at the end depends on timing, so only the success of each call is
    // checked.
    std::jthread setter([this] {
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(write_active_shader(game(), "Pack.zip"));
    });
    std::jthread clearer([this] {
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(clear_active_shader_files(game()));
    });
}

}  // namespace
}  // namespace ruvo::shaders

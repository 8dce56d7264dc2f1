// The resourcePacks line of options.txt: which packs it enables, and the one-line rewrite that
// switches a pack on or off while every other byte of the file stays.

#include "resource_packs/enabled_packs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/graphics_backend.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::enabled_packs_test {

namespace fs = std::filesystem;

struct RewriteCase {
    std::string_view what;
    std::string_view before;
    std::string_view name;
    bool enabled;
    std::optional<std::string_view> after;  // nothing: no write at all
};

TEST(OptionsRewrite, OnlyTheFirstResourcePacksLineChanges) {
    const RewriteCase cases[] = {
        {"empty text, enable", "", "Pack.zip", true, "resourcePacks:[\"vanilla\",\"file/Pack.zip\"]\n"},
        {"empty text, disable", "", "Pack.zip", false, std::nullopt},
        {"no line, disable", "a:1\n", "Pack.zip", false, std::nullopt},
        {"appended after a missing final break", "a:1\r\nb:2", "P.zip", true,
         "a:1\r\nb:2\nresourcePacks:[\"vanilla\",\"file/P.zip\"]\n"},
        {"a longer key is another setting", "xresourcePacks:[\"file/P.zip\"]\n", "P.zip", false, std::nullopt},
        {"already listed keeps its place, vanilla goes first", "resourcePacks:[\"file/P.zip\",\"file/A.zip\"]\n",
         "P.zip", true, "resourcePacks:[\"vanilla\",\"file/P.zip\",\"file/A.zip\"]\n"},
        {"disabling the only pack leaves vanilla", "resourcePacks:[\"vanilla\",\"file/P.zip\",\"file/P.zip\"]", "P.zip",
         false, "resourcePacks:[\"vanilla\"]"},
        {"other entries are carried along", "resourcePacks:[\"file/.hidden.zip\",\"vanilla\",\"file/sub/p.zip\",\"fabric\"]\n",
         "P.zip", true, "resourcePacks:[\"file/.hidden.zip\",\"vanilla\",\"file/sub/p.zip\",\"fabric\",\"file/P.zip\"]\n"},
        {"a malformed value becomes a well-formed one", "k:v\nresourcePacks:vanilla,file/A.zip\n", "P.zip", true,
         "k:v\nresourcePacks:[\"vanilla\",\"file/P.zip\"]\n"},
        {"text after the array is dropped", "resourcePacks:[\"file/P.zip\"] tail\r\n", "P.zip", false,
         "resourcePacks:[\"vanilla\"]\r\n"},
        {"names compare case-sensitively", "resourcePacks:[\"vanilla\",\"file/faithful.zip\"]\n", "Faithful.zip", true,
         "resourcePacks:[\"vanilla\",\"file/faithful.zip\",\"file/Faithful.zip\"]\n"},
        {"quotes escaped, other characters as they are", "", "Ä \"q\".zip", true,
         "resourcePacks:[\"vanilla\",\"file/Ä \\\"q\\\".zip\"]\n"},
    };
    for (const auto& c : cases) {
        const auto after = options_text_with_pack(c.before, c.name, c.enabled);
        ASSERT_EQ(after.has_value(), c.after.has_value()) << c.what;
        if (after) {
            EXPECT_EQ(*after, *c.after) << c.what;
        }
    }
}

struct ReadCase {
    std::string_view what;
    std::string_view text;
    std::vector<std::string> names;
};

TEST(OptionsRead, EveryResourcePacksLineEnablesItsValidFileEntries) {
    const ReadCase cases[] = {
        {"repeats and escapes dropped", "resourcePacks:[\"vanilla\",\"file/A.zip\",\"file/A.zip\",\"file/../x.zip\"]\n",
         {"A.zip"}},
        {"two lines, blanks around, CRLF", "  resourcePacks:[\"file/B.zip\"]  \r\nk:1\r\nresourcePacks:[\"file/C\",\"file/B.zip\"]",
         {"B.zip", "C"}},
        {"key in lower case", "resourcepacks:[\"file/A.zip\"]\n", {}},
        {"hidden and nested names", "resourcePacks:[\"file/.hidden.zip\",\"file/sub/pack.zip\",\"file/\"]\n", {}},
        {"not an array of strings", "resourcePacks:[\"file/A.zip\",1]\nresourcePacks:{\"a\":\"file/B.zip\"}\n", {}},
        {"trailing text", "resourcePacks:[\"file/A.zip\"]x\n", {}},
    };
    for (const auto& c : cases) {
        test::TempDir game;
        game.write("options.txt", c.text);
        EXPECT_EQ(read_enabled_pack_names(game.path()), c.names) << c.what;
    }
    test::TempDir game;
    EXPECT_TRUE(read_enabled_pack_names(game.path()).empty()) << "no file";
    game.write("options.txt", "resourcePacks:[\"file/A.zip\"]\n\xff\n");
    EXPECT_TRUE(read_enabled_pack_names(game.path()).empty()) << "not UTF-8";
}

class OptionsFile : public test::TempDirTest {
protected:
    fs::path options() const { return temp / "options.txt"; }
};

TEST_F(OptionsFile, AFileThatIsNotUtf8TextIsLeftAloneAndTheCallFails) {
    const std::string bytes = "lang:\xff\xfe\nresourcePacks:[]\n";
    temp.write("options.txt", bytes);
    EXPECT_FALSE(update_options_resource_packs(temp.path(), "P.zip", true));
    EXPECT_EQ(test::TempDir::read(options()), bytes);
    EXPECT_FALSE(fs::exists(temp / "options.txt.tmp-cloud"));
}

TEST_F(OptionsFile, TheRewriteCreatesTheGameFolderAndLeavesNoTemporaryFile) {
    const fs::path game = temp / "new" / "game";
    ASSERT_TRUE(update_options_resource_packs(game, "P.zip", true));
    EXPECT_EQ(test::TempDir::read(game / "options.txt"), "resourcePacks:[\"vanilla\",\"file/P.zip\"]\n");
    EXPECT_EQ(test::names_in(game), std::vector<std::string>{"options.txt"});
    EXPECT_EQ(update_options_resource_packs(game, "../x", true).error(), "Invalid resource pack name.");
}

TEST_F(OptionsFile, ConcurrentRewritesOfPacksAndTheGraphicsBackendLoseNothing) {
    temp.write("options.txt", "fov:0.5\n");
    constexpr int packs_per_thread = 40;
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < packs_per_thread; ++i) {
                ASSERT_TRUE(update_options_resource_packs(temp.path(), "t" + std::to_string(t) + "-" + std::to_string(i),
                                                          true));
            }
        });
    }
    writers.emplace_back([&] {
        for (int i = 0; i < packs_per_thread; ++i) {
            const auto backend = i % 2 == 0 ? settings::GraphicsBackend::vulkan : settings::GraphicsBackend::opengl;
            ASSERT_TRUE(settings::write_graphics_backend(temp.path(), "26.2", backend));
        }
    });
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(read_enabled_pack_names(temp.path()).size(), 2u * packs_per_thread);
    EXPECT_EQ(settings::read_graphics_backend(temp.path()), settings::GraphicsBackend::opengl);
    EXPECT_TRUE(test::TempDir::read(options()).starts_with("fov:0.5\n"));
}

}  // namespace ruvo::resource_packs::enabled_packs_test

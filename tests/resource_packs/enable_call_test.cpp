// set_resource_pack_enabled through ruvo-call: the options.txt it leaves, byte for byte, and the
// listing it answers.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pack_call_fixture.hpp"

namespace ruvo::resource_packs::enable_calls_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct OptionsGolden {
    std::string_view what;
    std::optional<std::string_view> before;  // nothing: no options.txt
    bool enabled;
    std::optional<std::string_view> after;   // nothing: still no options.txt
};

class EnableCalls : public call_test::PackCallTest {
protected:
    void SetUp() override {
        PackCallTest::SetUp();
        put("resourcepacks/Pack.zip", "");
        put("resourcepacks/Other/pack.mcmeta", R"({"pack":{"pack_format":46,"description":"o"}})");
    }
    std::string enable(std::string_view name, bool enabled) {
        return answer("set_resource_pack_enabled", {{"name", name}, {"enabled", enabled}, {"mcVersion", "1.21.4"}});
    }
};

TEST_F(EnableCalls, TheRewrittenOptionsFileMatchesItsGolden) {
    const OptionsGolden cases[] = {
        {"no file, enable", std::nullopt, true, "resourcePacks:[\"vanilla\",\"file/Pack.zip\"]\n"},
        {"no file, disable", std::nullopt, false, std::nullopt},
        {"CRLF kept", "fov:0.5\r\nresourcePacks:[\"vanilla\"]\r\nlang:en_us\r\n", true,
         "fov:0.5\r\nresourcePacks:[\"vanilla\",\"file/Pack.zip\"]\r\nlang:en_us\r\n"},
        {"CRLF file without the line gets an LF line", "fov:0.5\r\nlang:en_us\r\n", true,
         "fov:0.5\r\nlang:en_us\r\nresourcePacks:[\"vanilla\",\"file/Pack.zip\"]\n"},
        {"missing final line break kept", "fov:0.5\nresourcePacks:[\"vanilla\",\"file/Pack.zip\"]", false,
         "fov:0.5\nresourcePacks:[\"vanilla\"]"},
        {"missing final line break before an appended line", "fov:0.5", true,
         "fov:0.5\nresourcePacks:[\"vanilla\",\"file/Pack.zip\"]\n"},
        {"indentation dropped", "  \tresourcePacks:[\"file/Other\"]\nlang:en_us\n", true,
         "resourcePacks:[\"vanilla\",\"file/Other\",\"file/Pack.zip\"]\nlang:en_us\n"},
        {"only the first of two lines changed",
         "resourcePacks:[\"vanilla\",\"file/Pack.zip\"]\nincompatibleResourcePacks:[]\nresourcePacks:[\"file/Pack.zip\"]\n",
         false, "resourcePacks:[\"vanilla\"]\nincompatibleResourcePacks:[]\nresourcePacks:[\"file/Pack.zip\"]\n"},
    };
    for (const auto& c : cases) {
        fs::remove(options_file());
        if (c.before) put("options.txt", *c.before);
        enable("Pack.zip", c.enabled);
        ASSERT_EQ(fs::exists(options_file()), c.after.has_value()) << c.what;
        if (c.after) {
            EXPECT_EQ(test::TempDir::read(options_file()), *c.after) << c.what;
        }
        EXPECT_FALSE(fs::exists(game() / "options.txt.tmp-cloud")) << c.what;
    }
}

TEST_F(EnableCalls, TheAnswerIsTheListingWithThePackSwitched) {
    Json listing = Json::parse(enable("Other", true));
    EXPECT_EQ(listing["mcVersion"], "1.21.4");
    ASSERT_EQ(listing["packs"].size(), 2u);
    EXPECT_EQ(listing["packs"][0]["name"], "Other");
    EXPECT_EQ(listing["packs"][0]["enabled"], true);
    EXPECT_EQ(listing["packs"][1]["enabled"], false);
    listing = Json::parse(enable("Other", false));
    EXPECT_EQ(listing["packs"][0]["enabled"], false);
}

TEST_F(EnableCalls, APackThatIsNotInTheFolderIsRefusedBeforeAnythingIsWritten) {
    const std::string before = "resourcePacks:[\"vanilla\",\"file/Gone.zip\"]\n";
    put("options.txt", before);
    fs::create_directory_symlink(packs() / "Other", packs() / "Linked");
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Gone.zip", "Resource pack \"Gone.zip\" was not found."},
        {"../options.txt", "Invalid resource pack name."},
        {"Linked", "Symlinked resource packs are skipped so nothing outside the folder is touched."},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(refusal("set_resource_pack_enabled", {{"name", name}, {"enabled", false}, {"mcVersion", ""}}), text);
    }
    EXPECT_EQ(test::TempDir::read(options_file()), before);
}

TEST_F(EnableCalls, AnOptionsFileThatIsNotTextIsLeftAlone) {
    const std::string before = "lang:\xc3\x28\nresourcePacks:[]\n";
    put("options.txt", before);
    const std::string text =
        refusal("set_resource_pack_enabled", {{"name", "Pack.zip"}, {"enabled", true}, {"mcVersion", ""}});
    EXPECT_EQ(text, (options_file().string() + " is not UTF-8 text; it was left unchanged."));
    EXPECT_EQ(test::TempDir::read(options_file()), before);
}

}  // namespace ruvo::resource_packs::enable_calls_test

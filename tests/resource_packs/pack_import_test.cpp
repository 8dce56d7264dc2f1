/*
 * Pins how packs enter the game's pack folder, either copied from a path or written from dropped
 * bytes. The fixture sets up sources outside the game folder, and its import helper returns the
 * name the pack was given or an error text. Dropped packs go through two steps: a check of the
 * request that yields a clean name, then a store step that finds a free name. After refusals and
 * stores alike, the tests list the pack folder to show that nothing else was left there.
 */
#include "resource_packs/pack_import.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace ruvo::resource_packs {
namespace {

namespace fs = std::filesystem;

class PackImportTest : public test::TempDirTest {
protected:
    fs::path game = temp / "game";
    // The folders derive from game and packs derives from them, so these members must stay in this
    // order.
    ImportFolders folders = import_folders(game);
    fs::path packs = folders.pack_folder;

    // The zips hold a few plain bytes and are no real archives, so importing by path must go by
    // name and kind without parsing the content.
    void SetUp() override {
        temp.write("outside/Faithful.zip", "PK-faithful");
        temp.write("outside/Pack.ZIP", "PK-upper");
        temp.write("outside/Pack.rar", "Rar!");
        temp.write("outside/Textures/pack.mcmeta", "{}");
        temp.write("outside/Textures/assets/minecraft/textures/block/stone.png", "png");
        temp.write("outside/NoMeta/assets/a.png", "png");
        temp.write("outside/.hidden.zip", "PK");
    }
    Result<std::string> import(const fs::path& source) { return import_one_pack(folders, source); }
};

TEST_F(PackImportTest, ZipsAndFoldersCopyUnderFreeNames) {
    // The number goes before the ending of a file, as in "Faithful (2).zip", but at the very end
    // of a folder's name. Pack.ZIP shows that the ending is matched in any case and kept as
    // written.
    EXPECT_EQ(import(temp / "outside/Faithful.zip"), "Faithful.zip");
    EXPECT_EQ(import(temp / "outside/Faithful.zip"), "Faithful (2).zip");
    EXPECT_EQ(import(temp / "outside/Pack.ZIP"), "Pack.ZIP");
    EXPECT_EQ(import(temp / "outside/Textures"), "Textures");
    // A std::filesystem path with a trailing slash has an empty filename(), so the name has to
    // come from the part before it.
    EXPECT_EQ(import(temp / "outside/Textures/"), "Textures (2)");

    EXPECT_EQ(test::names_in(packs),
              (std::vector<std::string>{"Faithful (2).zip", "Faithful.zip", "Pack.ZIP", "Textures", "Textures (2)"}));
    EXPECT_EQ(test::TempDir::read(packs / "Faithful (2).zip"), "PK-faithful");
    EXPECT_EQ(test::TempDir::read(packs / "Textures (2)/assets/minecraft/textures/block/stone.png"), "png");
    EXPECT_TRUE(fs::exists(temp / "outside/Faithful.zip"));  // the source stays
}

TEST_F(PackImportTest, RefusedSourcesGiveTheirTexts) {
    temp.write("game/resourcepacks/Here.zip", "PK");
    temp.write("game/.ruvo/resource-pack-conversions/0123/1.21.4.zip", "PK");
    temp.write("game/.ruvo/resource-pack-sandbox/work/out.zip", "PK");
    // The link leads to a valid pack folder, which leaves the link itself as the only reason to
    // refuse.
    fs::create_directory_symlink(temp / "outside/Textures", temp / "outside/Shortcut");
    // The pack folder itself is refused like a file inside it. The missing source shows the
    // system's own text for error 2.
    const struct {
        fs::path source;
        std::string error;
    } cases[] = {
        {packs / "Here.zip", "That pack is already in this resource pack folder."},
        {packs, "That pack is already in this resource pack folder."},
        {game / ".ruvo/resource-pack-conversions/0123/1.21.4.zip",
         "Files from the conversion store can't be imported as originals."},
        {game / ".ruvo/resource-pack-sandbox/work/out.zip", "Files from the conversion sandbox can't be imported."},
        {temp / "outside/Shortcut", "Symlinks are not imported."},
        {temp / "outside/.hidden.zip", "Invalid resource pack name."},
        {temp / "outside/NoMeta", "NoMeta has no pack.mcmeta."},
        {temp / "outside/Pack.rar", "Only .zip resource packs or pack folders can be added."},
        {temp / "outside/missing.zip", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto imported = import(c.source);
        ASSERT_FALSE(imported) << c.source;
        EXPECT_EQ(imported.error(), c.error) << c.source;
    }
    // Here.zip was put there by the test, so no refused source has added anything.
    EXPECT_EQ(test::names_in(packs), std::vector<std::string>{"Here.zip"});
}

TEST_F(PackImportTest, ALinkDeepInAFolderLeavesThePackFolderUnchanged) {
    temp.write("outside/Deep/pack.mcmeta", "{}");
    temp.write("outside/Deep/assets/a/b/c.png", "png");
    fs::create_symlink(temp / "outside/Faithful.zip", temp / "outside/Deep/assets/a/b/link.png");
    // Gives the folder a known content, so a half-copied Deep or a leftover temporary folder would
    // show up in the final listing.
    temp.write("game/resourcepacks/Other.zip", "PK");

    auto imported = import(temp / "outside/Deep");
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), "Symlinks are not copied.");
    EXPECT_EQ(test::names_in(packs), std::vector<std::string>{"Other.zip"});
}

TEST(DroppedPackTest, ChecksComeInTheirOrder) {
    // An absent name leaves the header out and an absent body stays unset, which lets the cases
    // tell a missing body from an empty one.
    const auto request = [](std::optional<std::string> name, std::optional<std::string> body) {
        core::RawRequest r{.body = std::move(body)};
        if (name) r.headers.emplace_back("X-File-Name", *name);
        return r;
    };
    // Pack.rar without a body gets the answer about its ending, so the name is checked before the
    // body. With the cap at 4, "PK.." just fits while "PK345" with its 5 bytes is too large
    // despite the right start. Two bytes "PK" are enough to count as a zip; "P" alone is not.
    const struct {
        core::RawRequest request;
        std::string answer;  // the name, or the error
    } cases[] = {
        {request("C:\\Downloads\\My Pack.zip", "PK.."), "My Pack.zip"},
        {request("My%20Pack.zip", "PK.."), "My Pack.zip"},
        {request("Pack.ZIP", "PK"), "Pack.ZIP"},
        {request(std::nullopt, "PK.."), "Invalid resource pack name."},
        {request(".hidden.zip", "PK.."), "Invalid resource pack name."},
        {request("a\x01.zip", "PK.."), "Invalid resource pack name."},
        {request("Pack.rar", std::nullopt), "Only .zip resource packs can be dropped this way."},
        {request("Pack.zip", std::nullopt), "Expected file contents."},
        {request("Pack.zip", ""), "Expected file contents."},
        {request("Pack.zip", "PK345"), "That resource pack is too large to drop here. Move the file into the folder instead."},
        {request("Pack.zip", "P"), "The dropped file is not a zip resource pack."},
        {request("Pack.zip", "<ht"), "The dropped file is not a zip resource pack."},
    };
    for (const auto& c : cases) {
        auto checked = checked_dropped_pack(c.request, 4);  // a cap of 4 bytes stands in for 512 MiB
        EXPECT_EQ(checked ? *checked : checked.error(), c.answer) << c.answer;
    }
}

TEST_F(PackImportTest, DroppedBytesTakeTheNextFreeNameAndLeaveNoTemporary) {
    EXPECT_EQ(store_dropped_pack_file(packs, "Pack.zip", "PK-one"), "Pack.zip");
    // The same name with other bytes must not replace the first file, so both contents are read
    // back below.
    EXPECT_EQ(store_dropped_pack_file(packs, "Pack.zip", "PK-two"), "Pack (2).zip");
    EXPECT_EQ(test::names_in(packs), (std::vector<std::string>{"Pack (2).zip", "Pack.zip"}));
    EXPECT_EQ(test::TempDir::read(packs / "Pack.zip"), "PK-one");
    EXPECT_EQ(test::TempDir::read(packs / "Pack (2).zip"), "PK-two");
}

}  // namespace
}  // namespace ruvo::resource_packs

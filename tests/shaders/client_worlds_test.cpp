/*
 * Checks the worlds of a game folder and their datapacks: listing them, finding one by its id,
 * removing an archive and installing one. The fixture builds real folders below saves, and the id
 * of a world is the name of its folder there. Lookups and removals return an error text, which the
 * tests compare word for word. Installing takes the bytes, the new file name and a project prefix
 * that tells which older archives the new one replaces.
 */
#include "shaders/client_worlds.hpp"

#include "core/json/json.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "datapack_fixture.hpp"
#include "support/result_text.hpp"
#include "shaders/datapack_install.hpp"

namespace ruvo::shaders {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ClientWorldsTest : public test_fixture::DatapackTest {
protected:
    // Keeps the order of the listing, so comparing the result also checks how the worlds are
    // sorted.
    std::vector<std::string> world_ids() const {
        std::vector<std::string> ids;
        for (const auto& world : list_client_worlds(game_dir())) ids.push_back(world.id);
        return ids;
    }
};

// A world is a folder holding level.dat as a file. A folder without it, a folder in which
// level.dat is itself a folder, and a loose file in saves are all left out.
TEST_F(ClientWorldsTest, ListsWorldsWithALevelFileNewestFirst) {
    make_world("Old", 3h);
    make_world("Fresh");
    make_world("Middle", 1h);
    fs::create_directories(saves() / "NoLevel");
    fs::create_directories(saves() / "LevelIsAFolder" / "level.dat");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // listing runs.
    std::ofstream(saves() / "stray.txt") << "x";
    EXPECT_EQ(world_ids(), (std::vector<std::string>{"Fresh", "Middle", "Old"}));
}

// Equal times must not change the order in which the folders were found. That takes a stable sort,
// because std::sort may reorder equal elements.
TEST_F(ClientWorldsTest, WorldsOfOneTimeKeepTheFolderOrder) {
    const auto when = fs::file_time_type::clock::now() - 1h;
    for (const auto* name : {"a", "b", "c", "d"}) fs::last_write_time(make_world(name) / "level.dat", when);
    std::vector<std::string> enumerated;
    // The order of directory_iterator is unspecified, so the expected order is taken from the
    // folder itself and not assumed to be alphabetical.
    for (const auto& entry : fs::directory_iterator(saves())) enumerated.push_back(entry.path().filename().string());
    EXPECT_EQ(world_ids(), enumerated);
}

TEST_F(ClientWorldsTest, ARecordNamesItsFolderAndItsArchives) {
    make_world("My World");
    place("My World", {"c.zip", "B.zip", "a.zip", "Pack.ZIP", "pack.zip.disabled", "notes.txt"});
    fs::create_directories(datapacks("My World") / "folder.zip");
    const auto worlds = list_client_worlds(game_dir());
    ASSERT_EQ(worlds.size(), 1U);
    EXPECT_EQ(worlds[0], (ClientWorld{.id = "My World",
                                      .name = "My World",
                                      .datapacks = {"a.zip", "B.zip", "c.zip", "folder.zip", "Pack.ZIP"}}));
    EXPECT_EQ(json::write_record_compact(worlds[0]),
              R"({"id":"My World","name":"My World","datapacks":["a.zip","B.zip","c.zip","folder.zip","Pack.ZIP"]})");
}

// A missing saves folder and a missing datapacks folder both give an empty list, not an error.
TEST_F(ClientWorldsTest, AGameFolderWithoutSavesHasNoWorlds) {
    EXPECT_TRUE(list_client_worlds(game_dir()).empty());
    make_world("World");
    EXPECT_TRUE(list_world_datapacks(saves() / "World").empty());
}

TEST_F(ClientWorldsTest, OnlyWorldsInsideTheSavesFolderResolve) {
    make_world("World");
    fs::create_directories(saves() / "NoLevel");
    fs::create_directories(temp / "outside");
    std::ofstream(temp / "outside" / "level.dat") << "level";
    // Linked has a level.dat and would pass as a world by its content. It is refused because it
    // leads out of the saves folder.
    fs::create_directory_symlink(temp / "outside", saves() / "Linked");
    // Ids are taken as they stand: "World " with a trailing space is not trimmed to the existing
    // World. "World/.." would lead back to saves itself.
    for (const auto* id : {"..", ".", "", "a\\b", "World/..", "NoLevel", "Missing", "Linked", "World "}) {
        EXPECT_EQ(test::error_of(client_world_dir(game_dir(), id)), unknown_world_text) << id;
    }
    EXPECT_EQ(client_world_dir(game_dir(), "World").value_or(""), saves() / "World");
}

TEST_F(ClientWorldsTest, RemovesOneArchiveFile) {
    make_world("World");
    place("World", {"keep.zip", "gone.zip", "notes.txt"});
    fs::create_directories(datapacks("World") / "folder.zip");
    struct Case {
        std::string world;
        std::string file;
        std::string error;
    };
    // The world is checked before the file, and the name before the disk. notes.txt exists but is
    // refused for its ending, while folder.zip has a fitting name but is no file and counts as not
    // found.
    const std::vector<Case> refused{
        {"Elsewhere", "gone.zip", "Unknown world."},   {"World", "notes.txt", "Invalid file."},
        {"World", "../keep.zip", "Invalid file."},     {"World", "", "Invalid file."},
        {"World", "Missing.zip", "Datapack not found."}, {"World", "folder.zip", "Datapack not found."},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(test::error_of(remove_client_datapack(game_dir(), c.world, c.file)), c.error) << c.file;
    }
    EXPECT_TRUE(remove_client_datapack(game_dir(), "World", "gone.zip"));
    // The refused calls ran on the same world, so this also shows that none of them removed
    // anything.
    EXPECT_EQ(archives("World"), (std::vector<std::string>{"folder.zip", "keep.zip", "notes.txt"}));
}

class DatapackArchiveTest : public test_fixture::DatapackTest {};

// The dash at the end of the prefix keeps projects apart: "ruvo-abc-" matches ruvo-abc-v1.zip but
// not ruvo-abcd-2.zip. The user's mine.zip has no such prefix and stays.
TEST_F(DatapackArchiveTest, ANewVersionReplacesOnlyItsOwnProject) {
    const auto world = make_world("World");
    place("World", {"ruvo-abc-v1.zip", "ruvo-abcd-2.zip", "mine.zip", "ruvo-cf12-100.zip"});
    const auto bytes = test_fixture::zip_bytes(temp);
    EXPECT_EQ(install_datapack_archive(world, bytes, "ruvo-abc-v2.zip", "ruvo-abc-").value_or("?"), "ruvo-abc-v2.zip");
    EXPECT_EQ(archives("World"),
              (std::vector<std::string>{"mine.zip", "ruvo-abc-v2.zip", "ruvo-abcd-2.zip", "ruvo-cf12-100.zip"}));
    EXPECT_EQ(test::TempDir::read(datapacks("World") / "ruvo-abc-v2.zip"), bytes);

    // Installs other bytes under the name that is already there. The new file carries the project
    // prefix too, so removing older versions must spare it, and the count stays at four.
    const auto again = test_fixture::zip_bytes(temp, {{"pack.mcmeta", "{\"pack\": {}}"}});
    EXPECT_TRUE(install_datapack_archive(world, again, "ruvo-abc-v2.zip", "ruvo-abc-"));
    EXPECT_EQ(test::TempDir::read(datapacks("World") / "ruvo-abc-v2.zip"), again);
    EXPECT_EQ(archives("World").size(), 4U);
}

// pack.mcmeta has to lie at the top of the archive and be spelled in lower case. One inside a
// folder or named Pack.mcmeta counts as missing.
TEST_F(DatapackArchiveTest, RefusesWhatIsNoDatapackAndChangesNothing) {
    const auto world = make_world("World");
    const auto nested = test_fixture::zip_bytes(temp, {{"inner/pack.mcmeta", "{}"}, {"data/x.json", "{}"}});
    const auto other_case = test_fixture::zip_bytes(temp, {{"Pack.mcmeta", "{}"}});
    struct Case {
        std::string bytes;
        std::string error;
    };
    for (const auto& c : {Case{"PK but no archive", "The download is not a ZIP file."},
                          Case{nested, "This file is not a datapack (pack.mcmeta is missing)."},
                          Case{other_case, "This file is not a datapack (pack.mcmeta is missing)."}}) {
        EXPECT_EQ(test::error_of(install_datapack_archive(world, c.bytes, "ruvo-x-1.zip", "ruvo-x-")), c.error);
    }
    // The archive is checked before anything is created, so a refused one does not even leave an
    // empty datapacks folder.
    EXPECT_FALSE(fs::exists(datapacks("World")));
}

TEST_F(DatapackArchiveTest, AFolderWithTheProjectPrefixStays) {
    const auto world = make_world("World");
    // The name has the prefix and the .zip ending of an older version, but it is a folder with
    // content. Only files are cleared away, so it stays beside the new archive.
    fs::create_directories(datapacks("World") / "ruvo-abc-old.zip" / "data");
    EXPECT_TRUE(install_datapack_archive(world, test_fixture::zip_bytes(temp), "ruvo-abc-new.zip", "ruvo-abc-"));
    EXPECT_EQ(archives("World"), (std::vector<std::string>{"ruvo-abc-new.zip", "ruvo-abc-old.zip"}));
}

}  // namespace
}  // namespace ruvo::shaders

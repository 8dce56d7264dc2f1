/*
 * Runs resource pack exports on a real file system and checks them with outside tools such as
 * unzip and cmp as well as with the project's own zip reader. Each test starts from a fresh game
 * folder holding one folder pack and one zip pack, adds what its case needs, and then looks at the
 * result, the error text or what is left on disk. The tests go through export_resource_pack, which
 * finds the pack by name in that game folder, except the last two, which hand explicit paths to
 * zip_pack_folder.
 */
#include "resource_packs/pack_export.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "core/zip/archive.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_folder_zip.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::resource_packs::pack_export_test {

namespace fs = std::filesystem;
using test::TempDir;

const std::string root_mcmeta = R"({"pack":{"pack_format":15,"description":"Folder"}})";

// A game folder of its own (through APPDATA) with a folder pack and a zip pack.
class PackExport : public ::testing::Test {
protected:
    // temp and env are already initialised when this body runs, so active_game_dir() is looked up
    // with APPDATA pointing into the temporary folder. An earlier lookup could point the tests at
    // a real game folder.
    PackExport() {
        game = settings::active_game_dir();
        packs = pack_folder(game);
        folder_pack = packs / "Folder";
        // Holds no file, so the first test can show that folders get no entry of their own.
        fs::create_directories(folder_pack / "empty");
        write(folder_pack / "pack.mcmeta", root_mcmeta);
        write(folder_pack / "b.txt", "b");
        write(folder_pack / "a.png", "a");
        // Together with a.png this pins the sort rule: '.' is 0x2E and '/' is 0x2F, so a.png comes
        // before a/b.png when whole paths are compared as bytes, while comparing folder by folder
        // would put a/b.png first.
        write(folder_pack / "a" / "b.png", "ab");
        // The same text as the root file, so the rewrite test can tell a change of the root from a
        // change of every pack.mcmeta.
        write(folder_pack / "assets" / "pack.mcmeta", root_mcmeta);
        // zip_pack stays the path of the archive outside the pack folder. The export reads the
        // copy made on the next line, which leaves this one as the reference for cmp.
        zip_pack = test::info_zip(temp, "Zipped.zip", {{"pack.mcmeta", root_mcmeta}, {"x.png", "x"}});
        fs::copy_file(zip_pack, packs / "Zipped.zip");
        fs::create_directories(temp / "out");
    }

    // Creates missing parent folders and replaces an existing file. The stream is a temporary, so
    // it is closed at the end of the statement and the content can be read back straight away.
    static void write(const fs::path& file, const std::string& content) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    TempDir temp;
    // Has to stay below temp, because members are initialised in declaration order and this one
    // uses temp.path().
    test::ScopedEnvSet env{{"APPDATA", temp.path().c_str()}, {"XDG_DATA_HOME", nullptr}};
    fs::path game, packs, folder_pack, zip_pack;
};

// A final newline gives no extra empty line, so tool output compares directly with a list of
// names.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(PackExport, AFolderPackBecomesSortedDeflatedEntriesWithOneTimeAndNoFolders) {
    const auto destination = temp / "out" / "Folder.zip";
    ASSERT_TRUE(export_resource_pack("Folder", std::nullopt, destination.string()));
    // -Z1 prints bare names in archive order, so the comparison below checks the order of the
    // entries and not just their presence.
    const auto names = lines_of(test::run_tool_ok({"unzip", "-Z1", destination.string()}));
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "a/b.png", "assets/pack.mcmeta", "b.txt", "pack.mcmeta"}));
    // zipinfo -T: mode, version, system, size, type, method, yyyymmdd.hhmmss, name
    std::set<std::string> times;
    for (const auto& line : lines_of(test::run_tool_ok({"unzip", "-Z", "-T", destination.string()}))) {
        // Entry lines begin with the mode, '-' for a file and 'd' for a folder; header and totals
        // lines are skipped. 'd' is let through so that a folder entry fails the next check
        // instead of passing unseen.
        if (line.empty() || (line[0] != '-' && line[0] != 'd')) continue;
        EXPECT_EQ(line[0], '-') << "a folder entry: " << line;
        std::istringstream fields(line);
        std::string mode, version, system, size, type, method, time;
        fields >> mode >> version >> system >> size >> type >> method >> time;
        // defN is zipinfo's code for deflate at the normal level; an uncompressed entry would show
        // stor.
        EXPECT_EQ(method, "defN") << line;
        times.insert(time);
    }
    // Equal times fold into one element. A size of 1 also proves that at least one entry line was
    // parsed, since an empty listing would give 0.
    EXPECT_EQ(times.size(), 1U);
    const auto archive = core::zip::Archive::open(destination).value();
    EXPECT_EQ(archive.read("pack.mcmeta").value(), root_mcmeta);
    EXPECT_EQ(archive.read("a/b.png").value(), "ab");
}

TEST_F(PackExport, AZipPackIsCopiedByteForByteOverAnExistingFile) {
    // The capital extension shows that the .zip check ignores case.
    const auto destination = temp / "out" / "Zipped.ZIP";
    write(destination, "an older file");
    ASSERT_TRUE(export_resource_pack("Zipped.zip", std::nullopt, destination.string()));
    EXPECT_EQ(test::run_tool({"cmp", zip_pack.string(), destination.string()}).exit_code, 0);
    // The destination is the only name left, so no temporary file stays beside it.
    EXPECT_EQ(test::names_in(temp / "out"), std::vector<std::string>{"Zipped.ZIP"});
}

TEST_F(PackExport, TheArgumentsAreCheckedFirst) {
    struct Case {
        std::string pack;
        std::optional<std::string> version;
        std::string destination;
        std::string error;
    };
    const std::string out = (temp / "out").string();
    const std::string not_zip = "Resource packs are exported as .zip files.";
    // Each row spoils one argument and keeps the others valid, so the text tells which check
    // fired. To std::filesystem "/.zip" is a file name without an extension. An empty version is
    // refused, although nullopt, which asks for the pack itself, is accepted.
    const Case cases[] = {
        {"Folder", std::nullopt, out + "/x.zip.bak", not_zip},
        {"Folder", std::nullopt, out + "/x", not_zip},
        {"Folder", std::nullopt, out + "/.zip", not_zip},
        {"Folder", std::nullopt, out + "/x.zipx", not_zip},
        {"../Folder", std::nullopt, out + "/x.zip", "Invalid resource pack name."},
        {"Folder", std::string(), out + "/x.zip", "Invalid Minecraft version."},
        {"Folder", "../1.21", out + "/x.zip", "Invalid Minecraft version."},
        {"Missing", std::nullopt, out + "/x.zip", "Resource pack \"Missing\" was not found."},
    };
    for (const Case& c : cases) {
        auto exported = export_resource_pack(c.pack, c.version, c.destination);
        ASSERT_FALSE(exported) << c.destination;
        EXPECT_EQ(exported.error(), c.error) << c.destination;
    }
    EXPECT_TRUE(test::names_in(temp / "out").empty());
}

TEST_F(PackExport, DestinationsThatTouchThePacksOrTheStoreAreRefused) {
    const fs::path store = conversion_store_root(game);
    fs::create_directories(store / "abc");
    write(packs / "Other.zip", "other");
    write(store / "abc" / "old.zip", "old");
    // The link lies in an allowed folder but leads to a pack, so a check of the literal path alone
    // would let it through.
    fs::create_symlink(packs / "Other.zip", temp / "out" / "link.zip");
    const std::string overwrite = "Refusing to overwrite a resource pack in the game folder.";
    const std::string outside = "Save the file outside the resource pack folder so the original stays untouched.";
    const std::string store_text = "Refusing to write into the conversion store.";
    const std::string no_folder = "The destination folder does not exist.";
    struct Case {
        std::string pack;
        fs::path destination;
        std::string error;
    };
    // A file that exists as a pack gets the overwrite text, a new name under the pack folder the
    // outside text, and the store has one text for both. The bare "x.zip" names no folder at all
    // and counts as a missing one.
    const Case cases[] = {
        {"Folder", packs / "Other.zip", overwrite},
        {"Zipped.zip", packs / "Zipped.zip", overwrite},
        {"Folder", temp / "out" / "link.zip", overwrite},
        {"Folder", packs / "new.zip", outside},
        // Inside a folder pack the file would change that pack.
        {"Zipped.zip", folder_pack / "new.zip", outside},
        {"Folder", store / "abc" / "old.zip", store_text},
        {"Folder", store / "abc" / "new.zip", store_text},
        {"Folder", temp / "nowhere" / "x.zip", no_folder},
        {"Folder", "x.zip", no_folder},
    };
    for (const Case& c : cases) {
        auto exported = export_resource_pack(c.pack, std::nullopt, c.destination.string());
        ASSERT_FALSE(exported) << c.destination;
        EXPECT_EQ(exported.error(), c.error) << c.destination;
    }
    EXPECT_FALSE(fs::exists(temp / "nowhere"));
    EXPECT_FALSE(fs::exists(packs / "new.zip"));
    // Unchanged contents show that the refusal came before the target was opened for writing.
    EXPECT_EQ(TempDir::read(packs / "Other.zip"), "other");
    EXPECT_EQ(TempDir::read(store / "abc" / "old.zip"), "old");
}

TEST_F(PackExport, AFailedExportLeavesTheExistingFileAndNoTemporary) {
    // The arguments are all valid here, so the failure comes from the pack's content.
    fs::create_symlink(temp / "out", folder_pack / "link");
    const auto destination = temp / "out" / "kept.zip";
    write(destination, "the player's file");
    auto exported = export_resource_pack("Folder", std::nullopt, destination.string());
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), "Symlinks inside a resource pack are not followed.");
    EXPECT_EQ(TempDir::read(destination), "the player's file");
    EXPECT_EQ(test::names_in(temp / "out"), std::vector<std::string>{"kept.zip"});
}

TEST_F(PackExport, FileNamesAWindowsPathWouldReadOtherwiseAreRefused) {
    int index = 0;
    // Both are ordinary file names on Linux. Windows would read C: as a drive and the backslash as
    // a separator, so the entry could land elsewhere when unpacked.
    for (const std::string name : {"C:x.png", "a\\b.png"}) {
        // A pack per name, "Odd 1" and "Odd 2", so the first bad file cannot cause the second
        // failure.
        const fs::path pack = packs / ("Odd " + std::to_string(++index));
        write(pack / "pack.mcmeta", root_mcmeta);
        write(pack / name, "x");
        auto exported = export_resource_pack(pack.filename().string(), std::nullopt, (temp / "out" / "odd.zip").string());
        ASSERT_FALSE(exported) << name;
        EXPECT_EQ(exported.error(), "Resource pack contains an unsafe path: " + name);
    }
}

TEST_F(PackExport, AConvertedCopyIsFoundByThePacksFingerprint) {
    const auto destination = temp / "out" / "copy.zip";
    auto missing = export_resource_pack("Folder", "1.21.4", destination.string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No saved copy for Minecraft 1.21.4.");
    const auto fingerprint = cached_pack_fingerprint(game, "Folder", folder_pack).value();
    // Plain text is enough, because the export hands the saved copy over as it is. The path
    // depends on fingerprint and version, so a wrong fingerprint would end in the "No saved copy"
    // error.
    write(converted_copy_path(game, fingerprint, "1.21.4").value(), "the converted copy");
    ASSERT_TRUE(export_resource_pack("Folder", "1.21.4", destination.string()));
    EXPECT_EQ(TempDir::read(destination), "the converted copy");
    // Another version of the same pack has no copy of its own.
    EXPECT_EQ(export_resource_pack("Folder", "1.20.1", destination.string()).error(),
              "No saved copy for Minecraft 1.20.1.");
}

TEST_F(PackExport, AFifoInsideTheFolderIsRefusedInsteadOfBlocking) {
    // Opening a FIFO for reading waits for a writer, and none ever comes here. An export that
    // opened it without checking the file type would hang the test.
    ASSERT_EQ(::mkfifo((folder_pack / "a" / "pipe").c_str(), 0600), 0);
    auto exported = export_resource_pack("Folder", std::nullopt, (temp / "out" / "fifo.zip").string());
    ASSERT_FALSE(exported);
    EXPECT_NE(exported.error().find("is not a regular file"), std::string::npos) << exported.error();
}

TEST_F(PackExport, TheRewriteSwitchChangesOnlyTheRootMcmeta) {
    const auto destination = temp / "out" / "rewritten.zip";
    ASSERT_TRUE(zip_pack_folder(folder_pack, destination, true, 75));
    const auto archive = core::zip::Archive::open(destination).value();
    const auto root = nlohmann::json::parse(archive.read("pack.mcmeta").value());
    // The fixture wrote 15 and no min_format, so one value was replaced and the other added.
    EXPECT_EQ(root["pack"]["pack_format"], 75);
    EXPECT_EQ(root["pack"]["min_format"], 75);
    EXPECT_EQ(archive.read("assets/pack.mcmeta").value(), root_mcmeta);
    EXPECT_EQ(archive.read("b.txt").value(), "b");
}

TEST_F(PackExport, ALinkInsideTheFolderFailsBeforeTheDestinationExists) {
    fs::create_symlink(temp / "out", folder_pack / "a" / "junction");
    // The folder sub does not exist yet, and zip_pack_folder must report the link without leaving
    // a file there.
    const auto destination = temp / "out" / "sub" / "never.zip";
    auto zipped = zip_pack_folder(folder_pack, destination, false, 0);
    ASSERT_FALSE(zipped);
    EXPECT_EQ(zipped.error(), "Symlinks inside a resource pack are not followed.");
    EXPECT_FALSE(fs::exists(destination));
}

}  // namespace ruvo::resource_packs::pack_export_test

/*
 * Checks the two ways of adding packs: importing files or folders by path, and storing the bytes
 * of a dropped file. Both end in a pack folder where a taken name leads to a numbered one, so
 * nothing is overwritten. With paths, a refused item adds to the notice of a successful result; a
 * drop is a single item, and its refusal is an error. Tests run against a temporary game folder
 * and compare file contents as well as names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "shader_fixtures.hpp"
#include "shaders/shader_import.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::shaders {
namespace {

namespace fs = std::filesystem;

class ShaderImportTest : public test_fixtures::ShaderFolderTest {
protected:
    Result<ShaderPackList> import(const std::vector<fs::path>& paths) {
        std::vector<std::string> texts;
        for (const auto& path : paths) texts.push_back(path.string());
        return import_shader_packs_into(game(), texts);
    }
    // An absent body or name differs from an empty one, hence the optionals; without a name the
    // header isn't sent at all.
    Result<ShaderPackList> drop(std::optional<std::string> body, std::optional<std::string> name) {
        core::RawRequest request{.body = std::move(body)};
        if (name) request.headers.emplace_back("x-file-name", *name);
        return import_shader_pack_bytes_into(game(), request);
    }
    // Nothing is looked up online: every endpoint is closed.
    test::ScopedEndpoints offline{[](core::http::Endpoints& record) { test::close_every_endpoint(record); }};
};

TEST_F(ShaderImportTest, FreeNamesCountUpAndKeepTheExtension) {
    write("shaderpacks/Pack.zip", "PK old");
    write("shaderpacks/Pack (2).zip", "PK older");
    EXPECT_EQ(unique_pack_destination(packs(), "Pack.zip"), packs() / "Pack (3).zip");
    EXPECT_EQ(unique_pack_destination(packs(), "Fresh.zip"), packs() / "Fresh.zip");
    write("shaderpacks/My.Pack/x", "x");
    // A folder's name is split at its last dot like a file's, so the number lands before ".Pack".
    EXPECT_EQ(unique_pack_destination(packs(), "My.Pack"), packs() / "My (2).Pack");
    // The link's target doesn't exist, so a test that follows links would call the name free. The
    // link itself has to count as taken.
    fs::create_symlink(temp / "nowhere", packs() / "Dangling.zip");
    EXPECT_EQ(unique_pack_destination(packs(), "Dangling.zip"), packs() / "Dangling (2).zip");
    // Takes the plain name and numbers 2 to 999, so the search must go on to 1000. Only names
    // matter here, so the files are empty.
    for (int n = 2; n <= 999; ++n) write("shaderpacks/Full (" + std::to_string(n) + ").zip", "");
    write("shaderpacks/Full.zip", "");
    EXPECT_EQ(unique_pack_destination(packs(), "Full.zip"), packs() / "Full (1000).zip");
}

TEST_F(ShaderImportTest, ImportsFilesAndFoldersWithoutOverwriting) {
    write("shaderpacks/Pack.zip", "PK old");
    write("shaderpacks/Pack (2).zip", "PK older");
    // An import by path judges a file by its extension, so this content is accepted; a drop checks
    // the first bytes too.
    const auto zip = temp.write("from/Pack.zip", "not even a zip");
    temp.write("from/Folder.v2/shaders/final.fsh", "f");
    temp.write("from/Folder.v2/shaders/lang/en.lang", "l");
    const auto list = import({zip, temp / "from" / "Folder.v2"});
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->notice, std::nullopt);
    EXPECT_EQ(test::TempDir::read(packs() / "Pack (3).zip"), "not even a zip");
    EXPECT_EQ(test::TempDir::read(packs() / "Pack.zip"), "PK old");
    EXPECT_EQ(test::TempDir::read(packs() / "Folder.v2" / "shaders" / "lang" / "en.lang"), "l");
    // Pack.zip, its numbered copies 2 and 3, and the folder.
    EXPECT_EQ(list->shaders.size(), 4u);
}

TEST_F(ShaderImportTest, EachRefusedPathJoinsTheNoticeAndTheOthersAreImported) {
    write("shaderpacks/Inside.zip", "PK");
    write("shaderpacks/sub/Deeper.zip", "PK");
    const auto first = temp.write("from/First.zip", "PK1");
    const auto notes = temp.write("from/notes.txt", "n");
    const auto last = temp.write("from/Last.zip", "PK3");
    fs::create_symlink(first, temp / "from" / "Link.zip");
    temp.write("from/Linky/a", "a");
    // The folder holds a link among plain files, so copying it fails although its own path is
    // fine.
    fs::create_symlink(first, temp / "from" / "Linky" / "b");
    temp.write("from/Linky/c", "c");

    // Good packs stand at both ends of the list, which shows that the six refusals between them
    // don't stop the import.
    const auto list = import({first, notes, packs() / "Inside.zip", packs() / "sub" / "Deeper.zip",
                              temp / "from" / "Link.zip", temp / "missing.zip", temp / "from" / "Linky", last});
    ASSERT_TRUE(list) << list.error();
    // One message for each refused path, in the order given and joined by spaces. The repeated
    // sentence stands for Inside.zip and Deeper.zip, so a pack in a subfolder also counts as
    // already there.
    EXPECT_EQ(list->notice,
              "Only .zip shader packs or shader folders can be added. That shader is already in this folder. "
              "That shader is already in this folder. Symlinks are not imported. No such file or directory "
              "(os error 2) Symlinks are not copied.");
    EXPECT_TRUE(fs::exists(packs() / "First.zip"));
    EXPECT_TRUE(fs::exists(packs() / "Last.zip"));
    EXPECT_FALSE(fs::exists(packs() / "Inside (2).zip"));
    // The partial copy stays under its name.
    EXPECT_TRUE(fs::exists(packs() / "Linky"));

    // An empty list fails the whole call instead of giving a notice.
    EXPECT_EQ(import({}).error(), "No files were dropped.");
}

TEST_F(ShaderImportTest, AFolderHoldingTheShaderFolderIsRefused) {
    write("shaderpacks/Pack.zip", "PK");
    write("options.txt", "x");
    // The game folder contains the destination, so copying it would mean copying the pack folder
    // into itself.
    const auto list = import({game()});
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->notice, "That folder contains the shaderpacks folder.");
    EXPECT_EQ(test::names_in(packs()), std::vector<std::string>{"Pack.zip"});
}

TEST_F(ShaderImportTest, ADropIsCheckedThenStoredUnderTheLastPartOfItsName) {
    struct Case {
        std::optional<std::string> body;
        std::optional<std::string> name;
        std::string error;
    };
    // Each row fails one check. In the last one the part after the final backslash is "..", so the
    // name is judged after the path has been cut off.
    const std::vector<Case> refused{
        {"PK", std::nullopt, "Invalid shader pack name."},
        {"PK", "pack.rar", "Only .zip shader packs can be dropped this way."},
        {std::nullopt, "Pack.zip", "Expected file contents."},
        {"", "Pack.zip", "Expected file contents."},
        {"P", "Pack.zip", "The dropped file is not a zip shader pack."},
        {"NOPE", "Pack.zip", "The dropped file is not a zip shader pack."},
        {"PK", "C:\\Downloads\\..", "Invalid shader pack name."},
    };
    for (const auto& [body, name, error] : refused) {
        const auto answer = drop(body, name);
        ASSERT_FALSE(answer) << error;
        EXPECT_EQ(answer.error(), error);
    }
    // Refused drops don't even create the pack folder.
    EXPECT_FALSE(fs::exists(packs()));

    // The space after \x04 is needed: a hex escape runs on over hex digits, and the "b" of "body"
    // would be taken as one.
    const auto stored = drop("PK\x03\x04 body", "C:\\Downloads\\Pack.zip");
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(test::TempDir::read(packs() / "Pack.zip"), "PK\x03\x04 body");
    ASSERT_TRUE(drop("PK again", "some/where/Pack.zip"));
    EXPECT_EQ(test::names_in(packs()), (std::vector<std::string>{"Pack (2).zip", "Pack.zip"}));
    // The header value is percent-decoded: %C3%A9 are the UTF-8 bytes of "é".
    ASSERT_TRUE(drop("PK percent", "Caf%C3%A9.zip"));
    EXPECT_TRUE(fs::exists(packs() / "Café.zip"));
}

TEST_F(ShaderImportTest, ADropOfExactlyTheLimitIsTakenAndOneByteMoreIsNot) {
    // One body, shortened in place, so the test holds 512 MiB once.
    core::RawRequest request{.body = std::string(max_dropped_pack_bytes + 1, '\0'),
                             .headers = {{"x-file-name", "Big.zip"}}};
    // With the right first two letters, size is the only thing left to refuse; the message is the
    // same as for a wrong start.
    request.body->replace(0, 2, "PK");
    const auto over = import_shader_pack_bytes_into(game(), request);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "The dropped file is not a zip shader pack.");
    request.body->pop_back();
    ASSERT_TRUE(import_shader_pack_bytes_into(game(), request));
    EXPECT_EQ(fs::file_size(packs() / "Big.zip"), max_dropped_pack_bytes);
}

TEST_F(ShaderImportTest, DropsAtTheSameTimeNeverShareAName) {
    constexpr int drops = 8;
    std::vector<std::jthread> threads;
    for (int i = 0; i < drops; ++i) {
        // Every thread asks for the same name with a different body, so a drop that was
        // overwritten can be noticed.
        threads.emplace_back([this, i] { EXPECT_TRUE(drop("PK drop " + std::to_string(i), "Pack.zip")); });
    }
    // Destroying a jthread joins it, so all drops are finished before the folder is read.
    threads.clear();
    std::set<std::string> contents;
    for (const auto& name : test::names_in(packs())) contents.insert(test::TempDir::read(packs() / name));
    // If two drops had chosen the same free name, one body would be lost and the set would hold
    // fewer than eight.
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(drops));
}

}  // namespace
}  // namespace ruvo::shaders

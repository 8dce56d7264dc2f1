/*
 * Checks the export of an installed pack to a .zip path chosen by the user. A folder pack is
 * packed into a new archive and a zip pack is copied byte for byte. SetUp prepares one pack of
 * each kind, and the tests inspect the result with the unzip tools or compare the exact refusal
 * message. The last test calls the command's own entry point, which looks at the two strings
 * first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shader_fixtures.hpp"
#include "shaders/shader_export.hpp"

namespace ruvo::shaders {
namespace {

namespace fs = std::filesystem;

class ShaderExportTest : public test_fixtures::ShaderFolderTest {
protected:
    // The folder pack holds two real files plus two things that must not reach the archive: an
    // empty folder and a link to a folder outside the pack. Zipped.zip isn't a real archive, so
    // exporting it works only if its bytes are copied without being parsed.
    void SetUp() override {
        write("shaderpacks/Folder/shaders/final.fsh", std::string(5000, 'f'));
        write("shaderpacks/Folder/shaders/lang/en_us.lang", "lang");
        fs::create_directories(packs() / "Folder" / "textures");
        write("elsewhere/secret.txt", "not in the pack");
        fs::create_directory_symlink(game() / "elsewhere", packs() / "Folder" / "linked");
        write("shaderpacks/Zipped.zip", "PK zip pack bytes");
        fs::create_directories(temp / "out");
    }
    Result<void> export_as(std::string_view name, const fs::path& destination) {
        return export_shader_to_zip(game(), name, destination);
    }
};

TEST_F(ShaderExportTest, AFolderPackBecomesAnArchiveOfItsFilesOnly) {
    const auto archive = temp / "out" / "Folder.zip";
    ASSERT_TRUE(export_as("Folder", archive));
    EXPECT_EQ(test::run_tool({"unzip", "-t", "-q", archive.string()}).exit_code, 0);
    const auto listing = test::run_tool_ok({"zipinfo", archive.string()});
    EXPECT_NE(listing.find("shaders/final.fsh"), std::string::npos) << listing;
    EXPECT_NE(listing.find("shaders/lang/en_us.lang"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("textures"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("secret"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Folder/"), std::string::npos) << "no leading folder: " << listing;
    // zipinfo counts folder entries as well, so a total of two proves that the archive has neither
    // entries for folders nor one for the link.
    EXPECT_NE(listing.find("2 files"), std::string::npos) << listing;
    const auto methods = test::run_tool_ok({"zipinfo", "-T", "-s", archive.string()});
    // "stor" and "defN" are zipinfo's marks for stored and deflated entries. Even the four-byte
    // language file has to be deflated.
    EXPECT_EQ(methods.find("stor"), std::string::npos) << methods;
    EXPECT_NE(methods.find("defN"), std::string::npos) << methods;
}

TEST_F(ShaderExportTest, AZipPackIsCopiedOverAnUnrelatedFile) {
    // An export replaces an existing file at the chosen path, whereas an import would pick a
    // numbered name.
    const auto archive = temp.write("out/Old.zip", "older");
    ASSERT_TRUE(export_as("Zipped.zip", archive));
    EXPECT_EQ(test::TempDir::read(archive), "PK zip pack bytes");
}

TEST_F(ShaderExportTest, RefusesDestinationsThatWouldTouchThePack) {
    struct Case {
        std::string name;
        fs::path destination;
        std::string error;
    };
    // Each case has one thing wrong. The last one has a good destination, so the refusal can only
    // come from the pack's name.
    const std::vector<Case> cases{
        {"Zipped.zip", packs() / "Copy.zip", "Save the shader outside the shaderpacks folder."},
        // The archive would be part of what it archives.
        {"Folder", packs() / "Folder" / "Out.zip", "Save the shader outside the shaderpacks folder."},
        {"Folder", packs() / "Folder" / "shaders" / "Out.zip", "Save the shader outside the shaderpacks folder."},
        {"Zipped.zip", temp / "missing" / "Out.zip", "The destination folder does not exist."},
        {"Zipped.zip", "Out.zip", "Choose a file path."},
        {"Missing.zip", temp / "out" / "x.zip", "Shader pack \"Missing.zip\" was not found."},
    };
    for (const auto& [name, destination, error] : cases) {
        const auto answer = export_as(name, destination);
        ASSERT_FALSE(answer) << destination;
        EXPECT_EQ(answer.error(), error) << destination;
    }
    // A refusal must come before anything is written, so no archive was started and the pack keeps
    // its bytes.
    EXPECT_FALSE(fs::exists(packs() / "Folder" / "Out.zip"));
    EXPECT_EQ(test::TempDir::read(packs() / "Zipped.zip"), "PK zip pack bytes");
}

TEST_F(ShaderExportTest, ALinkToThePackIsNoPlaceToOverwriteIt) {
    // The link lies outside the shaderpacks folder, so the folder check lets it pass. Writing
    // through it would overwrite the file being copied, which is why the target itself has to be
    // compared with the pack.
    fs::create_symlink(packs() / "Zipped.zip", temp / "out" / "Link.zip");
    const auto answer = export_as("Zipped.zip", temp / "out" / "Link.zip");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Refusing to overwrite the shader pack.");
}

TEST_F(ShaderExportTest, TheCommandChecksTheExtensionAndNameFirst) {
    // The name ".." is bad in every case, so the message shows which check ran first. The
    // extension check ignores case: "x.ZIP" passes it and fails on the name.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/tmp/x.zip.bak", "Shader packs are exported as .zip files."},
        {"/tmp/noextension", "Shader packs are exported as .zip files."},
        {"/tmp/x.ZIP", "Invalid shader pack name."},
    };
    for (const auto& [destination, error] : cases) {
        const auto answer = export_shader_pack("..", destination);
        ASSERT_FALSE(answer) << destination;
        EXPECT_EQ(answer.error(), error) << destination;
    }
}

}  // namespace
}  // namespace ruvo::shaders

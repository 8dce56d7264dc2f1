/*
 * Checks the rules that decide where a local jar may be stored and under which name. Header text
 * is decoded, a dropped path is cut to its last component, and a taken name is numbered until a
 * free file can be claimed and written. The last test covers which folder texts resolve to a mods
 * folder. The name tests work on plain tables, while the claiming and folder tests need real files
 * and links in a temporary directory.
 */
#include "mods/local_mod_folders.hpp"

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "mods/basics/mods_folder.hpp"
#include "mods/local_mod_import.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;

// Number 1 leaves the name alone, and higher numbers go before the last extension, so "a.b.jar"
// with 3 gives "a.b (3).jar". A name without an extension gains .jar, and ".jar" counts as such a
// name, hence ".jar.jar".
TEST(LocalModNames, NumberedVariantsKeepTheStemAndExtension) {
    const struct {
        std::string_view name;
        unsigned n;
        std::string_view expected;
    } cases[] = {
        {"x.jar", 1, "x.jar"},       {"x.jar", 2, "x (2).jar"},   {"a.b.jar", 3, "a.b (3).jar"},
        {"Mod.JAR", 2, "Mod (2).JAR"}, {"plain", 1, "plain.jar"}, {".jar", 1, ".jar.jar"},
    };
    for (const auto& c : cases) EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected) << c.name;
}

TEST(LocalModNames, DroppedNamesAndHeaders) {
    // Both separators count, and a trailing slash or "/." is ignored. A path ending in ".." or
    // holding no name gives no value rather than an empty string.
    const std::pair<std::string_view, std::optional<std::string>> paths[] = {
        {"C:\\Downloads\\x.jar", "x.jar"}, {"/home/me/x.jar", "x.jar"}, {"dir/x.jar/", "x.jar"},
        {"dir/x.jar/.", "x.jar"},          {"dir/..", std::nullopt},    {"", std::nullopt},
        {"./", std::nullopt},              {"x.jar", "x.jar"},
    };
    for (const auto& [path, name] : paths) EXPECT_EQ(last_path_component(path), name) << path;

    // An incomplete escape such as "100%" stays as it is, and "%FF" stays raw because the decoded
    // byte would not be valid UTF-8. Raw non-ASCII bytes make the whole value empty. "%2F" does
    // become a slash, so decoded text can still hold a separator.
    const std::pair<std::string_view, std::string_view> headers[] = {
        {"M%C3%BCll.jar", "M\xC3\xBCll.jar"}, {"100%.jar", "100%.jar"}, {"%FF.jar", "%FF.jar"},
        {"tab\there.jar", "tab\there.jar"},   {"M\xC3\xBCll.jar", ""},  {"a%2Fb.jar", "a/b.jar"},
    };
    for (const auto& [raw, text] : headers) {
        // The header is stored in capitals and asked for in lower case, so the lookup has to
        // ignore case.
        core::RawRequest request{std::string("x"), {{"X-File-Name", std::string(raw)}}};
        EXPECT_EQ(core::request_header_text(request, "x-file-name"), text) << raw;
    }
    EXPECT_EQ(core::request_header_text(core::RawRequest{}, "x-file-name"), "");
}

class ClaimingFiles : public test::TempDirTest {};

TEST_F(ClaimingFiles, TakesTheNextFreeNameEvenWhenALinkOccupiesOne) {
    temp.write("x.jar", "first");
    // The link's target does not exist, so a check that follows links would take "x (2).jar" for
    // free. The claim must skip it and must not create the target by writing through it.
    fs::create_symlink(temp / "nowhere", temp / "x (2).jar");
    auto claimed = claim_unique_file(temp.path(), "x.jar");
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_EQ(claimed->file_name(), "x (3).jar");
    ASSERT_TRUE(claimed->write("third"));
    ASSERT_TRUE(claimed->close());
    EXPECT_EQ(test::TempDir::read(temp / "x.jar"), "first");
    EXPECT_EQ(test::TempDir::read(temp / "x (3).jar"), "third");
    EXPECT_FALSE(fs::exists(temp / "nowhere"));
}

TEST_F(ClaimingFiles, ABodyWrittenInPiecesArrivesWhole) {
    // Longer than several pieces and no multiple of one, with no two pieces alike.
    std::string body(3 * 65536 + 4099, '\0');
    // The low byte of i * 131 repeats every 256 bytes, which would make all 65536-byte blocks
    // equal. Mixing in i >> 16 sets them apart: the first block starts with 0, the second with 1.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) ^ (i >> 16));
    auto claimed = claim_unique_file(temp.path(), "big.jar");
    ASSERT_TRUE(claimed) << claimed.error();
    ASSERT_TRUE(claimed->write(body));
    ASSERT_TRUE(claimed->close());
    // Compared inside EXPECT_TRUE so that a mismatch does not print some 200 KB of binary data.
    EXPECT_TRUE(test::TempDir::read(temp / "big.jar") == body);
}

class ModsFolderRule : public test::TempDirTest {};

TEST_F(ModsFolderRule, OnlyADirectChildOfTheRootIsAccepted) {
    const fs::path game = temp / "game";
    const fs::path root = game / "cloud-mods";
    fs::create_directories(root / "pack-1-21");
    fs::create_symlink(root, temp / "link");
    const std::string root_text = root.string();
    // The folder need not exist yet, but it must sit exactly one level below the root. Surrounding
    // spaces, backslashes, "." parts and a link to the root are accepted as other spellings;
    // relative names, deeper paths, ".." and a colon are not.
    const struct {
        std::string folder;
        bool accepted;
    } cases[] = {
        {root_text + "/pack-1-21", true},
        {"  " + root_text + "/pack-1-21/  ", true},
        {root_text + "\\pack-1-21\\", true},
        {root_text + "/new-folder", true},
        {(temp / "link").string() + "/pack-1-21", true},
        {root_text + "/./pack-1-21", true},
        {root_text, false},
        {"pack-1-21", false},
        {root_text + "/pack-1-21/deeper", false},
        {root_text + "/..", false},
        {root_text + "/bad:name", false},
        {(temp / "elsewhere").string() + "/pack-1-21", false},
        {"/", false},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_mods_folder(game, c.folder);
        EXPECT_EQ(resolved.has_value(), c.accepted) << c.folder;
        if (resolved) {
            // Even when the folder was given through the link, the answer is spelled with the real
            // root.
            EXPECT_EQ(resolved->parent_path(), root) << c.folder;
        } else {
            EXPECT_EQ(resolved.error(), "Invalid mods folder.") << c.folder;
        }
    }
}

}  // namespace
}  // namespace ruvo::mods

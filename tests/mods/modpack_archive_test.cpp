/*
 * Reads the index of a Modrinth pack or the manifest of a CurseForge pack out of zip files built
 * for each test. Reading has two steps: a member is first taken from the archive, and gives
 * nothing if it is absent or unusable; then the inspection parses what it got. That split decides
 * the outcome: an unusable index lets the CurseForge manifest be tried, while an index that can be
 * taken but not parsed ends the inspection with an error. With neither member to read, the answer
 * is that the file is no modpack.
 */
#include "mods/modpack_archive_inspection.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/zip/archive.hpp"
#include "mods/modpack_archive_member.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view fabric_index = R"({"name":"P","dependencies":{"fabric-loader":"1","minecraft":"1.21"}})";
// The id forge-1 is also the text that a later test looks for in the raw archive bytes.
constexpr std::string_view forge_manifest = R"({"name":"C","minecraft":{"version":"1.12.2","modLoaders":[{"id":"forge-1"}]}})";

class ModpackArchive : public test::TempDirTest {
protected:
    core::zip::Archive open(const fs::path& path) {
        auto archive = core::zip::Archive::open(path);
        EXPECT_TRUE(archive) << archive.error();
        return std::move(*archive);
    }
    // For tests that need only the answer; those that also read single members open the archive
    // themselves and use it for both.
    Result<ModpackInspection> inspect(const fs::path& path) { return inspect_modpack_manifests(open(path)); }
};

// The index comes after another member compressed the same way, so it has to be found by name and
// not by being first.
TEST_F(ModpackArchive, TheIndexIsReadWhateverItsMethod) {
    for (const std::string method : {"stored", "deflated", "bzip2", "lzma"}) {
        const auto path = test::python_zip(temp, method + ".mrpack",
                                           {{"overrides/config/x.txt", "x", method},
                                            {"modrinth.index.json", std::string(fabric_index), method}});
        auto archive = open(path);
        // A member that could not be read compares unequal to the text, so a missing value fails
        // here too.
        EXPECT_EQ(read_archive_member(archive, "modrinth.index.json"), fabric_index) << method;
        auto answer = inspect_modpack_manifests(archive);
        ASSERT_TRUE(answer) << method << ": " << answer.error();
        EXPECT_EQ(answer->loader, "fabric");
    }
}

TEST_F(ModpackArchive, MembersItCannotReadCountAsMissing) {
    // The -P option encrypts the member with a password, so its name is listed but its data can't
    // be had without it.
    const auto encrypted = test::info_zip(temp, "locked.zip", {{"modrinth.index.json", std::string(fabric_index)}}, {"-P", "secret"});
    EXPECT_EQ(read_archive_member(open(encrypted), "modrinth.index.json"), std::nullopt);

    // A flipped byte in stored data: the CRC-32 no longer holds.
    const auto stored = test::python_zip(temp, "flipped.zip", {{"manifest.json", std::string(forge_manifest), "stored"}});
    // The member is stored without compression, so its text stands in the archive as it is and can
    // be searched for.
    std::string bytes = test::TempDir::read(stored);
    const auto at = bytes.find("forge-1");
    ASSERT_NE(at, std::string::npos);
    // One letter changes in place: lengths and offsets stay right and the JSON would still parse,
    // so the checksum alone gives the damage away.
    bytes[at] = 'F';
    const auto flipped = temp.write("flipped-2.zip", bytes);
    EXPECT_EQ(read_archive_member(open(flipped), "manifest.json"), std::nullopt);
    EXPECT_EQ(inspect(flipped).error(), not_a_modpack_text);

    // Neither name fits: one lies in a subfolder, the other differs in its first letter's case.
    // Names are matched exactly and from the root.
    const auto nested = test::python_zip(temp, "nested.zip", {{"pack/modrinth.index.json", std::string(fabric_index)},
                                                               {"Manifest.json", std::string(forge_manifest)}});
    EXPECT_EQ(read_archive_member(open(nested), "modrinth.index.json"), std::nullopt);
    EXPECT_EQ(inspect(nested).error(), not_a_modpack_text);
}

// Bytes that are not UTF-8 are no manifest: the other format's member is read instead, and an
// archive with nothing else is no modpack.
TEST_F(ModpackArchive, AnIndexThatIsNotUtf8CountsAsAbsent) {
    // E9 opens a three-byte sequence in UTF-8, but a plain quote follows it, so the text is
    // invalid.
    const std::string latin1_index = "{\"name\":\"Caf\xE9\",\"dependencies\":{\"fabric-loader\":\"1\"}}";
    const auto both = test::info_zip(temp, "both.zip", {{"modrinth.index.json", latin1_index},
                                                         {"manifest.json", std::string(forge_manifest)}});
    auto archive = open(both);
    EXPECT_EQ(read_archive_member(archive, "modrinth.index.json"), std::nullopt);
    auto answer = inspect_modpack_manifests(archive);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->format, "curseforge");
    EXPECT_EQ(answer->minecraft, "1.12.2");

    // The same index with no manifest beside it: there is nothing to turn to, and the error is the
    // general one, not one about the index.
    const auto alone = test::python_zip(temp, "alone.mrpack", {{"modrinth.index.json", latin1_index}});
    EXPECT_EQ(inspect(alone).error(), not_a_modpack_text);
}

// A manifest recorded above 16 MiB is never inflated: it counts as missing.
TEST_F(ModpackArchive, AnOversizedManifestIsNotInflated) {
    // The index is 64 blocks of 1 MiB and two bytes more, far above the 16 MiB limit, written in
    // blocks so that the script never holds it whole. The small manifest beside it shows that the
    // rest of the archive stays usable.
    const auto bomb = temp / "bomb.mrpack";
    test::run_tool_ok({"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("manifest.json", '{"name":"C"}')
    with archive.open("modrinth.index.json", "w") as member:
        member.write(b"{}")
        for _ in range(64):
            member.write(b" " * (1 << 20))
)",
                       bomb.string()});
    // Spaces compress so well that the archive stays under 1 MiB, so its size on disk can't be
    // what gives the index away.
    EXPECT_LT(fs::file_size(bomb), 1U << 20);
    auto archive = open(bomb);
    EXPECT_EQ(read_archive_member(archive, "modrinth.index.json"), std::nullopt);
    // The index counts as absent, so the CurseForge manifest is the one read.
    auto answer = inspect_modpack_manifests(archive);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->format, "curseforge");

    // Just below the bound it is read.
    const auto large = test::python_zip(temp, "large.mrpack",
                                        {{"modrinth.index.json", "{}" + std::string(archive_member_limit - 2, ' ')}});
    // Two braces and limit - 2 spaces make exactly archive_member_limit bytes, so the limit itself
    // is still allowed.
    auto read = read_archive_member(open(large), "modrinth.index.json");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), archive_member_limit);
}

// The directory's sizes bound what is read, whatever the data would inflate to.
TEST_F(ModpackArchive, AMemberThatLiesAboutItsSizeGivesNothing) {
    // About 4 MiB, well below the member limit, so that limit is not what refuses it.
    const std::string content = "{}" + std::string(4U << 20, ' ');
    // Only the recorded size is false, 100 instead of 4 MiB and two bytes; the checksum is that of
    // the full content.
    const std::string zip = test::raw_zip({{.name = "modrinth.index.json",
                                            .data = test::raw_deflate(temp, content),
                                            .method = 8,
                                            .crc32 = test::crc32_of(content),
                                            .size = 100}});
    const auto path = temp.write("liar.mrpack", zip);
    EXPECT_EQ(read_archive_member(open(path), "modrinth.index.json"), std::nullopt);
}

TEST_F(ModpackArchive, ABrokenIndexEndsTheInspectionBeforeTheManifest) {
    // A byte order mark is valid UTF-8, so this index counts as present, unlike the Latin-1 one
    // above. It then fails to parse, and the good manifest is not tried.
    const auto with_bom = test::python_zip(temp, "bom.zip", {{"modrinth.index.json", "\xEF\xBB\xBF" + std::string(fabric_index)},
                                                              {"manifest.json", std::string(forge_manifest)}});
    auto bom = inspect(with_bom);
    ASSERT_FALSE(bom);
    EXPECT_TRUE(bom.error().starts_with("modrinth.index.json: ")) << bom.error();

    const auto broken = test::python_zip(temp, "broken.zip", {{"modrinth.index.json", "{"}, {"manifest.json", std::string(forge_manifest)}});
    auto answer = inspect(broken);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("modrinth.index.json: ")) << answer.error();

    // The counterpart: with no index at all the manifest is read, and the directory entry beside
    // it does no harm.
    const auto curseforge = test::info_zip(temp, "cf.zip", {{"manifest.json", std::string(forge_manifest)}, {"overrides/", ""}});
    auto cf = inspect(curseforge);
    ASSERT_TRUE(cf) << cf.error();
    EXPECT_EQ(cf->format, "curseforge");
    EXPECT_EQ(cf->minecraft, "1.12.2");
}

TEST_F(ModpackArchive, AnEscapingPathInAPackIsCountedNotTaken) {
    // From mods, the first .. leads back to the root and the second above it, so the first path
    // would land outside the game folder. The second file is there to show that one bad path
    // doesn't refuse the whole pack.
    const std::string index = R"({"files":[
        {"path":"mods/../../evil.jar","hashes":{"sha1":"a"},"downloads":["https://cdn.test/evil.jar"]},
        {"path":"mods/good.jar","hashes":{"sha1":"b"},"downloads":["https://cdn.test/good.jar"]}]})";
    const auto path = test::python_zip(temp, "escape.mrpack", {{"modrinth.index.json", index}});
    auto answer = inspect(path);
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_EQ(answer->modrinth_files.size(), 1U);
    EXPECT_EQ(answer->modrinth_files[0].path, "mods/good.jar");
    // The dropped file is counted, so the caller can tell that the list is not complete.
    EXPECT_EQ(answer->skipped_files, 1U);
}

}  // namespace
}  // namespace ruvo::mods

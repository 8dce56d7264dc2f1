// Install profiles and loader version JSONs as the loader services publish them, library
// placement, and entries of an installer jar.

#include "loaders/forge_profile.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/zip/archive.hpp"
#include "loaders/basics/maven_path.hpp"
#include "loaders/installer_entry.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::loaders {
namespace {

// Checks the profile and loader-version readers, and library_url on top of them, against stored
// service files and small inline records. The stored-file tests take a path from the arrays below,
// load its text with published, pass it to a reader, and compare the outcome with the same JSON
// parsed independently. expect_libraries_as_published skips the readers: it builds each
// ProfileLibrary from the raw document, so it tests placement alone. The parameterized suites
// cover error texts and placement rules, and the final test looks up entries in an archive built
// in memory.
std::string published(std::string_view relative) {
    return test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / relative);
}

// Tests also pick from this list by position: index 1 must stay the 1.12.2 profile, because
// ArtifactWithoutUrlIsPlacedWithAnEmptyUrl looks for a library of that build in it.
constexpr const char* published_profiles[] = {"forge/installer_manifests/1.20.1-47.2.0.json",
                                              "forge/installer_manifests/1.12.2-14.23.5.2860.json",
                                              "neoforge/installer_manifests/21.1.248.json"};
// VersionJsonsReadWithTheirIds relies on the order too: index 0 is Forge and index 1 is NeoForge.
constexpr const char* published_versions[] = {"forge/version_manifests/1.20.1-47.2.0.json",
                                              "neoforge/version_manifests/21.1.248.json"};

// Every library of a published file: its maven path is the one the file states, and library_url
// places it and fetches it where the file says.
void expect_libraries_as_published(std::string_view relative) {
    // The document is const, and the const operator[] of nlohmann requires the key to exist, so a
    // fixture used here needs downloads.artifact with path, url and sha1 in each library.
    const auto document = nlohmann::json::parse(published(relative));
    // An empty list would let the loop pass without checking anything. A fatal failure here leaves
    // just this helper; the calling test goes on with its next file.
    ASSERT_FALSE(document["libraries"].empty()) << relative;
    for (const auto& library : document["libraries"]) {
        const auto& artifact = library["downloads"]["artifact"];
        const std::string name = library["name"];
        EXPECT_EQ(maven_path(name), artifact["path"].get<std::string>()) << relative << ": " << name;
        // The library-level url stays unset, so the expected address can come from nowhere but the
        // artifact.
        const auto source = library_url(ProfileLibrary{
            .name = name,
            .downloads = ProfileDownloads{.artifact = ProfileArtifact{.path = artifact["path"],
                                                                     .url = artifact["url"],
                                                                     .sha1 = artifact["sha1"]}},
            .url = std::nullopt});
        ASSERT_TRUE(source) << name;
        EXPECT_EQ(source->path, artifact["path"].get<std::string>()) << name;
        EXPECT_EQ(source->url, artifact["url"].get<std::string>()) << name;
        EXPECT_EQ(source->sha1, artifact["sha1"].get<std::string>()) << name;
    }
}

TEST(PublishedForgeRecords, ProfilesReadWithTheirLibrariesAndProcessors) {
    for (const char* relative : published_profiles) {
        const auto profile = read_install_profile(published(relative));
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a profile that was read.
        ASSERT_TRUE(profile) << relative << ": " << profile.error();
        // The leading slash is part of the value as read; read_installer_entry drops it when the
        // entry is looked up.
        EXPECT_EQ(profile->json, "/version.json") << relative;
        EXPECT_FALSE(profile->version_info) << relative;
        const auto document = nlohmann::json::parse(published(relative));
        // The counts come from a separate parse of the same text, so a record lost by the reader
        // shows up. Processors are counted before any filtering by side.
        EXPECT_EQ(profile->libraries.size(), document["libraries"].size()) << relative;
        EXPECT_EQ(profile->processors.size(), document["processors"].size()) << relative;
        EXPECT_EQ(profile->data.size(), document["data"].size()) << relative;
        expect_libraries_as_published(relative);
    }
}

TEST(PublishedForgeRecords, VersionJsonsReadWithTheirIds) {
    const auto forge = read_version_json_libraries(published(published_versions[0]));
    ASSERT_TRUE(forge) << forge.error();
    // The two ids are built differently: Forge puts the Minecraft number in front of its own,
    // while NeoForge gives just its name and number.
    EXPECT_EQ(forge->id, "1.20.1-forge-47.2.0");
    // This count and the 47 below belong to the stored files and change when a fixture is
    // replaced.
    EXPECT_EQ(forge->libraries.size(), 29u);
    const auto neoforge = read_version_json_libraries(published(published_versions[1]));
    ASSERT_TRUE(neoforge) << neoforge.error();
    EXPECT_EQ(neoforge->id, "neoforge-21.1.248");
    EXPECT_EQ(neoforge->libraries.size(), 47u);
    for (const char* relative : published_versions) expect_libraries_as_published(relative);
}

TEST(PublishedForgeRecords, ArtifactWithoutUrlIsPlacedWithAnEmptyUrl) {
    const auto profile = read_install_profile(published(published_profiles[1]));
    ASSERT_TRUE(profile) << profile.error();
    // The search compares through the name member, so it needs the full coordinate. The end check
    // after it must come before the iterator is dereferenced.
    const auto forge = std::ranges::find(profile->libraries, "net.minecraftforge:forge:1.12.2-14.23.5.2860", &ProfileLibrary::name);
    ASSERT_NE(forge, profile->libraries.end());
    const auto source = library_url(*forge);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, "net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860.jar");
    // An empty artifact url is a result of its own: library_url still returns a source with path
    // and checksum, and does not fall back to a repository address.
    EXPECT_EQ(source->url, "");
    EXPECT_EQ(source->sha1, "029250575d3aa2cf80b56dffb66238a1eeaea2ac");
}

// error_part is searched for anywhere in the message, so the text around it may change without
// touching the cases.
struct RecordErrorCase {
    const char* json;
    const char* error_part;
};

class InstallProfileErrors : public testing::TestWithParam<RecordErrorCase> {};

TEST_P(InstallProfileErrors, NameWhatIsWrong) {
    const auto profile = read_install_profile(GetParam().json);
    ASSERT_FALSE(profile) << GetParam().json;
    EXPECT_NE(profile.error().find(GetParam().error_part), std::string::npos) << profile.error();
}

// One bad field fails the whole profile. The duplicate key is an error although both values are
// valid strings, where a plain nlohmann parse would silently keep one. A number in place of an
// object names the expected struct, and null is refused for client and classpath instead of being
// read as absent.
INSTANTIATE_TEST_SUITE_P(
    Records, InstallProfileErrors,
    testing::Values(RecordErrorCase{R"({"processors":[{"args":[]}]})", "missing field `jar`"},
                    RecordErrorCase{R"({"json":"a","json":"b"})", "duplicate field `json`"},
                    RecordErrorCase{R"({"processors":[1]})", "struct Processor"},
                    RecordErrorCase{R"({"libraries":[{"name":"a:b:1","downloads":3}]})", "struct ProfileDownloads"},
                    RecordErrorCase{R"({"libraries":[{"url":"x"}]})", "missing field `name`"},
                    RecordErrorCase{R"({"data":{"A":{"client":null}}})", "null"},
                    RecordErrorCase{R"({"processors":[{"jar":"a:b:1","classpath":null}]})", "null"}));

TEST(InstallProfileRecord, NullMeansAbsentOnlyWhereOptional) {
    // The unknown key spec is ignored, so extra fields do not make a profile unreadable.
    const auto nulls = read_install_profile(R"({"json":null,"versionInfo":null,"spec":1})");
    ASSERT_TRUE(nulls) << nulls.error();
    EXPECT_FALSE(nulls->json);
    EXPECT_FALSE(nulls->version_info);
    // Presence is what counts for versionInfo: even an empty object sets it, whereas null above
    // leaves it unset.
    const auto old = read_install_profile(R"({"json":"/v.json","versionInfo":{}})");
    ASSERT_TRUE(old) << old.error();
    EXPECT_TRUE(old->version_info);
    const auto empty = read_install_profile("{}");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, InstallProfile{});
}

TEST(InstallProfileRecord, DataKeepsOnlyTheClientSide) {
    const auto profile = read_install_profile(R"({"data":{"A":{"server":"s"},"B":{"client":"'c'","x":1}}})");
    ASSERT_TRUE(profile) << profile.error();
    // at() throws for a missing key, so this also checks that A survives as an entry with an empty
    // client value when it has a server side alone. The quotes around c are kept;
    // resolve_data_value removes them later.
    EXPECT_EQ(profile->data.at("A").client, "");
    EXPECT_EQ(profile->data.at("B").client, "'c'");
}

// An unset source means the library cannot be placed; the label is turned into the test name.
struct LibraryCase {
    const char* label;
    ProfileLibrary library;
    std::optional<LibrarySource> source;
};

class LibraryPlacement : public testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryPlacement, GivesPathUrlAndChecksum) { EXPECT_EQ(library_url(GetParam().library), GetParam().source); }

ProfileDownloads artifact(std::string path, std::string url, std::string sha1) {
    return ProfileDownloads{.artifact = ProfileArtifact{.path = std::move(path), .url = std::move(url), .sha1 = std::move(sha1)}};
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LibraryPlacement,
    testing::Values(
        LibraryCase{"repository with trailing slashes", {.name = "a.b:c:1", .downloads = {}, .url = "https://maven.test/repo///"},
                    LibrarySource{"a/b/c/1/c-1.jar", "https://maven.test/repo/a/b/c/1/c-1.jar", ""}},
        LibraryCase{"blank repository", {.name = "a:c:1", .downloads = {}, .url = "  \t"},
                    LibrarySource{"a/c/1/c-1.jar", "https://libraries.minecraft.net/a/c/1/c-1.jar", ""}},
        LibraryCase{"no repository", {.name = "a:c:1@zip", .downloads = {}, .url = {}},
                    LibrarySource{"a/c/1/c-1.zip", "https://libraries.minecraft.net/a/c/1/c-1.zip", ""}},
        LibraryCase{"downloads without artifact", {.name = "a:c:1", .downloads = ProfileDownloads{}, .url = "https://m.test"},
                    LibrarySource{"a/c/1/c-1.jar", "https://m.test/a/c/1/c-1.jar", ""}},
        LibraryCase{"artifact without path", {.name = "a:c:1", .downloads = artifact("", "", "abc"), .url = "https://m.test"},
                    LibrarySource{"a/c/1/c-1.jar", "", "abc"}},
        LibraryCase{"artifact path wins over the name", {.name = "a:c:1", .downloads = artifact("x/y.jar", "https://u/y.jar", ""), .url = {}},
                    LibrarySource{"x/y.jar", "https://u/y.jar", ""}},
        LibraryCase{"artifact path leaving the folder", {.name = "a:c:1", .downloads = artifact("x/../../y.jar", "https://u", ""), .url = {}},
                    std::nullopt},
        LibraryCase{"rooted artifact path", {.name = "a:c:1", .downloads = artifact("/etc/y.jar", "https://u", ""), .url = {}},
                    std::nullopt},
        LibraryCase{"unusable name", {.name = "a:c", .downloads = {}, .url = {}}, std::nullopt},
        LibraryCase{"unusable name, artifact without path", {.name = "a::1", .downloads = artifact("", "https://u", ""), .url = {}},
                    std::nullopt}),
    [](const testing::TestParamInfo<LibraryCase>& case_info) {
        std::string name;
        // GoogleTest names take letters, digits and underscores, so "no repository" becomes
        // no_repository. Labels must still differ after this. The cast is needed because isalnum
        // is undefined for negative char values.
        for (const char c : std::string_view(case_info.param.label)) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        return name;
    });

TEST(InstallerEntry, LeadingSlashesAreDroppedAndMissingEntriesGiveNothing) {
    // raw_zip takes checksum and size as given, which lets broken.bin declare a wrong CRC of 1.
    // Opening the archive still succeeds; the mismatch matters when that entry is read.
    const auto archive = core::zip::Archive::from_bytes(test::raw_zip(
        {{.name = "version.json", .data = "{}", .crc32 = test::crc32_of("{}"), .size = 2},
         {.name = "data/broken.bin", .data = "bytes", .crc32 = 1, .size = 5}}));
    ASSERT_TRUE(archive) << archive.error();
    for (const char* name : {"version.json", "/version.json", "//version.json"}) {
        EXPECT_EQ(read_installer_entry(*archive, name), "{}") << name;
    }
    // Entry names are compared with case, so a capital V finds nothing.
    EXPECT_EQ(read_installer_entry(*archive, "Version.json"), std::nullopt);
    EXPECT_EQ(read_installer_entry(*archive, "data/broken.bin"), std::nullopt);  // its CRC does not match
    EXPECT_EQ(read_installer_entry(*archive, "version.json"), "{}");            // still usable after
}

}  // namespace
}  // namespace ruvo::loaders

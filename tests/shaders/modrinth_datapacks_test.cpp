/*
 * Checks searching, installing and update checks for Modrinth datapacks against two fakes: api
 * serves metadata and cdn serves files. An install reads a release record, either the first in the
 * project's list or the one named by id, checks it, downloads one file and compares its bytes with
 * the record. Tests publish records through serve_versions and then count requests on both fakes
 * to show at which step a refusal happened. Publishing the same path again changes the answer for
 * the next call, which several tests use to try many records in one world.
 */
#include "shaders/modrinth_datapacks.hpp"

#include <cctype>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "datapack_fixture.hpp"
#include "support/result_text.hpp"
#include "support/text.hpp"

namespace ruvo::shaders {
namespace {

using test_fixture::FileSpec;
using test_fixture::hashes_of;
using test_fixture::version_json;

class ModrinthDatapackTest : public test_fixture::DatapackTest {
protected:
    void SetUp() override { make_world("World"); }

    // Without a version_id the installer reads the project's release list; with one it reads that
    // release's own record.
    Result<std::string> install(std::string project_id, std::optional<std::string> version_id = std::nullopt,
                                std::string mc_version = "1.21.1") {
        return install_modrinth_datapack(game_dir(), ModrinthInstall{.world = "World",
                                                                     .project_id = std::move(project_id),
                                                                     .mc_version = std::move(mc_version),
                                                                     .version_id = std::move(version_id)});
    }
    // A datapack file on the file host and the record of one file that describes it truly.
    FileSpec datapack_file(std::string_view path) {
        const auto bytes = test_fixture::zip_bytes(temp);
        return FileSpec{.url = serve_file(path, bytes), .size = bytes.size(), .hashes = hashes_of(bytes)};
    }
    // Counts all requests to the file host, so zero proves that no download was tried.
    std::size_t file_requests() const { return cdn.requests().size(); }
};

TEST_F(ModrinthDatapackTest, SearchSendsItsPairsInOrderAndHandsTheAnswerOn) {
    // Unknown and nested keys are there to show that nothing is dropped. Comparing ordered dumps
    // also fails if the keys change their order.
    const std::string answer = R"({"hits":[{"slug":"trees","downloads":12,"odd":{"kept":[1,2.5]}}],"total_hits":1})";
    api.route("GET", "/v2/search", test::FakeResponse{.body = answer});
    const auto found = search_modrinth_datapacks("tree farm & more", 40, "1.21.1");
    // The text after << is evaluated only when the assertion fails, so error() is not called on a
    // success.
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->dump(), nlohmann::ordered_json::parse(answer).dump());
    const auto sent = api_requests("/v2/search");
    ASSERT_EQ(sent.size(), 1U);
    // Unescaped, the facets are [["project_type:datapack"],["versions:1.21.1"]]. The & in the
    // query must become %26, or it would start a new pair.
    EXPECT_EQ(sent[0].target,
              "/v2/search?query=tree+farm+%26+more"
              "&facets=%5B%5B%22project_type%3Adatapack%22%5D%2C%5B%22versions%3A1.21.1%22%5D%5D"
              "&limit=20&offset=40&index=relevance");
}

TEST_F(ModrinthDatapackTest, SearchLimitsCountBytes) {
    api.route("GET", "/v2/search", test::FakeResponse{.body = "{}"});
    // One character of three bytes. Forty of them make 120 bytes and pass; one more letter makes
    // 121 and is refused, although that is just 41 characters.
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        std::string query;
        std::uint32_t offset;
        std::string mc_version;
        bool sent;
    };
    const std::vector<Case> cases{
        {test::repeat(euro, 40), 10000, test::repeat("1", 32), true},
        {"", 0, "", true},
        {test::repeat(euro, 40) + "a", 0, "1.21.1", false},
        {"q", 10001, "1.21.1", false},
        {"q", 0, test::repeat("1", 33), false},
    };
    // Counts the accepted cases alone, so a refused search that still sent a request would break
    // the comparison below.
    std::size_t expected_requests = 0;
    for (const auto& c : cases) {
        const auto found = search_modrinth_datapacks(c.query, c.offset, c.mc_version);
        if (c.sent) {
            ++expected_requests;
            EXPECT_TRUE(found) << c.query.size() << " " << c.offset;
        } else {
            EXPECT_EQ(test::error_of(found), "Search query is too large.") << c.query.size() << " " << c.offset;
        }
    }
    const auto sent = api_requests("/v2/search");
    ASSERT_EQ(sent.size(), expected_requests);
    // This is the request of the second case: the versions facet is sent even with nothing after
    // its colon. The size check above must stop the test first if fewer requests arrived.
    EXPECT_NE(sent[1].target.find("%5B%22versions%3A%22%5D"), std::string::npos) << sent[1].target;
}

TEST_F(ModrinthDatapackTest, InstallsTheNewestFittingRelease) {
    // The v1 archive is replaced by the new release, while abcd is another project whose id merely
    // starts with abc.
    place("World", {"ruvo-abc-v1.zip", "ruvo-abcd-2.zip"});
    // List order decides which release is newest, so v2 has to come first.
    serve_versions("abc", {version_json("v2", "abc", {datapack_file("/v2.zip")}),
                           version_json("v1", "abc", {datapack_file("/v1.zip")})});
    EXPECT_EQ(install("abc").value_or("?"), "ruvo-abc-v2.zip");
    EXPECT_EQ(archives("World"), (std::vector<std::string>{"ruvo-abc-v2.zip", "ruvo-abcd-2.zip"}));
    const auto asked = api_requests("/v2/project/abc/version");
    ASSERT_EQ(asked.size(), 1U);
    // Unescaped, the filters are ["datapack"] and ["1.21.1"]: the choice by loader and game
    // version is left to the provider.
    EXPECT_EQ(asked[0].target,
              "/v2/project/abc/version?loaders=%5B%22datapack%22%5D&game_versions=%5B%221.21.1%22%5D"
              "&include_changelog=false");
    EXPECT_EQ(asked[0].headers.get("host").value_or(""), "api.modrinth.test");
}

TEST_F(ModrinthDatapackTest, TheArchiveIsNamedAfterTheRecordsProject) {
    // The list is asked for by slug, but its record carries the project id abc, and that id goes
    // into the file name.
    serve_versions("my-slug", {version_json("v1", "abc", {datapack_file("/v1.zip")})});
    EXPECT_EQ(install("my-slug").value_or("?"), "ruvo-abc-v1.zip");
    // A named release is held to the id that was passed in. "my-slug" differs from the record's
    // "abc", so the same release is refused here.
    EXPECT_EQ(test::error_of(install("my-slug", "v1")), "This release is not a datapack of this project.");
}

TEST_F(ModrinthDatapackTest, ANamedReleaseMustBeADatapackOfTheProjectForTheVersion) {
    const auto file = datapack_file("/f.zip");
    // Each of the first three records is wrong in one way: another project, a loader in the wrong
    // case, another game version. They share a valid file, so the file cannot be the cause of a
    // refusal.
    serve_versions("abc", {version_json("other", "xyz", {file}), version_json("upper", "abc", {file}, {"Datapack"}),
                           version_json("old", "abc", {file}, {"datapack"}, {"1.20.1"}),
                           version_json("good", "abc", {file})});
    struct Case {
        std::optional<std::string> version_id;
        std::string mc_version;
        std::string error;
    };
    const std::vector<Case> cases{
        {"other", "1.21.1", "This release is not a datapack of this project."},
        {"upper", "1.21.1", "This release is not a datapack of this project."},
        {"old", "1.21.1", "This release does not support Minecraft 1.21.1."},
        {"bad.id", "1.21.1", "Invalid project."},
        {"", "1.21.1", "Invalid project."},
        {"missing", "1.21.1", "Download provider returned an error: 404"},
        {std::nullopt, "1.21.4", "No release of this datapack works with Minecraft 1.21.4."},
    };
    // Replaces the list published above, so that the case without a version_id finds no release.
    // The records under /v2/version/ stay in place.
    api.route("GET", "/v2/project/abc/version", test::FakeResponse{.body = "[]"});
    for (const auto& c : cases) {
        EXPECT_EQ(test::error_of(install("abc", c.version_id, c.mc_version)), c.error) << c.version_id.value_or("none");
    }
    // All of these refusals must happen on metadata, before a file is fetched.
    EXPECT_EQ(file_requests(), 0U);
    // Installs although the project's list is now empty, which shows that a named release does not
    // depend on the list.
    EXPECT_EQ(install("abc", "good").value_or("?"), "ruvo-abc-good.zip");
}

TEST_F(ModrinthDatapackTest, RefusesBeforeAnyRequestWhatCannotBeNamed) {
    EXPECT_EQ(test::error_of(install("a.b")), "Invalid project.");
    // Joined to the saves folder, ".." would lead to the game folder itself, so it must not count
    // as a world.
    const ModrinthInstall nowhere{.world = "..", .project_id = "abc", .mc_version = "1.21.1"};
    EXPECT_EQ(test::error_of(install_modrinth_datapack(game_dir(), nowhere)), "Unknown world.");
    // Here the bad id comes from the provider. It would become part of a file name, so it is
    // checked just like one passed in by the caller.
    serve_versions("abc", {version_json("v 1", "abc", {datapack_file("/f.zip")})});
    EXPECT_EQ(test::error_of(install("abc")), "Invalid project.");
    // The one request is the release list of the last install; the first two calls were refused
    // before sending any.
    EXPECT_EQ(api.requests().size(), 1U);
    EXPECT_EQ(file_requests(), 0U);
}

TEST_F(ModrinthDatapackTest, ThePrimaryFileElseTheFirst) {
    auto first = datapack_file("/first.zip");
    auto second = datapack_file("/second.zip");
    // With neither file marked, the first in the list is taken.
    first.primary = second.primary = false;
    serve_versions("none", {version_json("v1", "none", {first, second})});
    EXPECT_TRUE(install("none"));
    // Now the second is marked and wins over the first, although it comes later in the list.
    second.primary = true;
    serve_versions("second", {version_json("v1", "second", {first, second})});
    EXPECT_TRUE(install("second"));
    std::vector<std::string> fetched;
    for (const auto& request : cdn.requests()) fetched.push_back(request.target);
    EXPECT_EQ(fetched, (std::vector<std::string>{"/first.zip", "/second.zip"}));
    serve_versions("empty", {version_json("v1", "empty", {})});
    EXPECT_EQ(test::error_of(install("empty")), "This release has no file.");
}

TEST_F(ModrinthDatapackTest, DeclaredSizesOutsideTheLimitGetNoDownload) {
    // One byte above the limit of 67108864, and zero. Both get the same message, and neither leads
    // to a download.
    for (const std::uint64_t size : {std::uint64_t{67108865}, std::uint64_t{0}}) {
        auto file = datapack_file("/f.zip");
        file.size = size;
        serve_versions("abc", {version_json("v1", "abc", {file})});
        EXPECT_EQ(test::error_of(install("abc")), "The datapack file is too large.") << size;
    }
    EXPECT_EQ(file_requests(), 0U);
    // The limit itself is a size a file may have: it is fetched, and then found short.
    auto at_limit = datapack_file("/f.zip");
    at_limit.size = 67108864;
    serve_versions("abc", {version_json("v1", "abc", {at_limit})});
    // The declared size is allowed, so the file is fetched; the real archive is far smaller, and
    // the mismatch shows only then.
    EXPECT_EQ(test::error_of(install("abc")), "The download does not match its size.");
    EXPECT_EQ(file_requests(), 1U);
}

TEST_F(ModrinthDatapackTest, AVersionListOfAnotherShapeIsUnreadable) {
    auto version = version_json("v1", "abc", {datapack_file("/f.zip")});
    // Edits a copy, so each body starts from the complete record and differs from it by that edit
    // alone, and wraps it in an array as the provider does.
    auto without = [&](auto edit) {
        auto changed = version;
        edit(changed);
        return nlohmann::ordered_json::array({changed}).dump();
    };
    // Missing keys, a negative size, a string in place of a list, a bare object in place of an
    // array and text after the end must all fail alike, not fall back to defaults.
    const std::vector<std::string> bodies{
        without([](auto& v) { v.erase("files"); }),
        without([](auto& v) { v.erase("id"); }),
        without([](auto& v) { v["files"][0].erase("primary"); }),
        without([](auto& v) { v["files"][0].erase("hashes"); }),
        without([](auto& v) { v["files"][0]["size"] = -1; }),
        without([](auto& v) { v["loaders"] = "datapack"; }),
        version.dump(),
        "[] trailing",
    };
    for (const auto& body : bodies) {
        api.route("GET", "/v2/project/abc/version", test::FakeResponse{.body = body});
        EXPECT_EQ(test::error_of(install("abc")), "Provider metadata could not be read.") << body;
    }
    // These two keys may be missing when the release is picked from the list.
    api.route("GET", "/v2/project/abc/version",
              test::FakeResponse{.body = without([](auto& v) { v.erase("version_number"); v.erase("game_versions"); })});
    EXPECT_TRUE(install("abc"));
}

TEST_F(ModrinthDatapackTest, TheBytesMustMatchTheirRecord) {
    const auto bytes = test_fixture::zip_bytes(temp);
    const auto url = serve_file("/f.zip", bytes);
    const auto sums = hashes_of(bytes);
    // Forty digits is the right length for a SHA-1, so the value is wrong but the form is not. The
    // 128 zeros below do the same for SHA-512.
    const std::string wrong(40, '0');
    std::string upper_sha1 = sums["sha1"].get<std::string>();
    // The cast matters because toupper is undefined for negative char values.
    for (auto& c : upper_sha1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string name;
        std::uint64_t size;
        nlohmann::ordered_json hashes;
        std::string error;  // empty: installed
    };
    // When a sha512 is present it decides alone: the first case installs despite a wrong sha1, and
    // the second fails despite a right one. sha1 counts when it is the strongest given, in either
    // letter case, and sha256 is not accepted in place of them.
    const std::vector<Case> cases{
        {"sha512 wins", bytes.size(), {{"sha1", wrong}, {"sha512", sums["sha512"]}}, ""},
        {"sha512 wrong", bytes.size(), {{"sha1", sums["sha1"]}, {"sha512", std::string(128, '0')}},
         "Download failed its checksum verification."},
        {"sha1 alone, upper case", bytes.size(), {{"sha1", upper_sha1}}, ""},
        {"sha256 only", bytes.size(), {{"sha256", std::string(64, '0')}}, "The provider sent no checksum."},
        {"one byte short", bytes.size() + 1, sums, "The download does not match its size."},
    };
    for (const auto& c : cases) {
        serve_versions("abc", {version_json("v1", "abc", {{.url = url, .size = c.size, .hashes = c.hashes}})});
        const auto installed = install("abc");
        if (c.error.empty()) {
            EXPECT_TRUE(installed) << c.name << ": " << installed.error();
        } else {
            EXPECT_EQ(test::error_of(installed), c.error) << c.name;
        }
    }
}

TEST_F(ModrinthDatapackTest, FilesComeOnlyFromTheFileHost) {
    const auto bytes = test_fixture::zip_bytes(temp);
    // The API host would serve the right bytes, so the refusal rests on the host alone: an address
    // that is allowed for metadata is not allowed for files.
    api.route("GET", "/f.zip", test::FakeResponse{.body = bytes});
    serve_versions("abc", {version_json("v1", "abc", {{.url = api.url("/f.zip"), .size = bytes.size(),
                                                       .hashes = hashes_of(bytes)}})});
    EXPECT_EQ(test::error_of(install("abc")), "Download address is outside the allowed provider endpoints.");
    EXPECT_TRUE(api_requests("/f.zip").empty());
}

class DatapackUpdatesTest : public ModrinthDatapackTest {
protected:
    Result<std::vector<DatapackUpdate>> updates(std::string mc_version = "1.21.1") {
        return modrinth_datapack_updates(game_dir(), "World", mc_version);
    }
    // Counts list lookups, whose path ends in "/version". A record asked for by id, such as
    // /v2/version/v2, ends differently and is left out.
    std::size_t lookups() const {
        std::size_t count = 0;
        for (const auto& request : api.requests()) count += request.path().ends_with("/version") ? 1 : 0;
        return count;
    }
};

TEST_F(DatapackUpdatesTest, OffersNewerReleasesOfManagedArchivesOnly) {
    place("World", {"ruvo-abc-v1.zip", "ruvo-abc-v0.zip", "ruvo-same-v3.zip", "ruvo-gone-v1.zip", "ruvo-cf12-34.zip",
                    "ruvo-moved-v1.zip", "mine.zip", "ruvo-x.y-1.zip"});
    // Needs no route on the file host, since checking for updates downloads nothing.
    const FileSpec file{.url = "https://cdn.modrinth.test/f.zip", .size = 1};
    serve_versions("abc", {version_json("v2", "abc", {file})});
    serve_versions("same", {version_json("v3", "same", {file})});
    serve_versions("cf12", {version_json("77", "cf12", {file})});
    // The record names another project than the one asked for, so it must not be offered.
    serve_versions("moved", {version_json("v9", "elsewhere", {file})});
    const auto found = updates();
    ASSERT_TRUE(found) << found.error();
    // abc appears twice because each archive is checked on its own, not each project. "same"
    // already has v3, and "gone" has no route, so its failed lookup is passed over without ending
    // the check.
    EXPECT_EQ(*found, (std::vector<DatapackUpdate>{{"abc", "v2", "v2-number"},
                                                   {"abc", "v2", "v2-number"},
                                                   {"cf12", "77", "77-number"}}));
    // Eight files were placed. mine.zip and ruvo-x.y-1.zip are not managed names, which leaves six
    // lookups, the two for abc included.
    EXPECT_EQ(lookups(), 6U);
    EXPECT_EQ(json::write_record_compact(found->front()),
              R"({"project_id":"abc","version_id":"v2","version_number":"v2-number"})");
}

TEST_F(DatapackUpdatesTest, LooksUpAtMostFortyEightArchives) {
    std::vector<std::string> names;
    // Two digits keep name order equal to number order, so the first 48 of the 50 names are p00 to
    // p47.
    for (int i = 0; i < 50; ++i) names.push_back(fmt::format("ruvo-p{:02}-v1.zip", i));
    place("World", names);
    // p47 is the last archive within the limit and p48 the first beyond it. Both have a newer
    // release, but just p47 may be offered. The other lookups find no route and are passed over.
    serve_versions("p47", {version_json("v2", "p47", {})});
    serve_versions("p48", {version_json("v2", "p48", {})});
    const auto found = updates();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, (std::vector<DatapackUpdate>{{"p47", "v2", "v2-number"}}));
    EXPECT_EQ(lookups(), 48U);
}

TEST_F(DatapackUpdatesTest, FailsOnlyOnItsOwnArguments) {
    EXPECT_EQ(test::error_of(updates(test::repeat("1", 33))), "Invalid Minecraft version.");
    EXPECT_EQ(test::error_of(modrinth_datapack_updates(game_dir(), "Nowhere", "1.21.1")), "Unknown world.");
    // The fallback is a list that is not empty, so an error cannot pass for "no updates". The
    // world has no datapacks folder at this point, and that counts as nothing to update.
    EXPECT_EQ(updates().value_or(std::vector<DatapackUpdate>{{"x", "y", "z"}}), std::vector<DatapackUpdate>{});
    place("World", {"ruvo-abc-v1.zip"});
    // Unreadable metadata costs that archive its offer, while the call itself still succeeds.
    api.route("GET", "/v2/project/abc/version", test::FakeResponse{.body = "not json"});
    EXPECT_EQ(updates().value_or(std::vector<DatapackUpdate>{{"x", "y", "z"}}), std::vector<DatapackUpdate>{});
}

}  // namespace
}  // namespace ruvo::shaders

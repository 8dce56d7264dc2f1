/*
 * Checks how the text of a Modrinth index or a CurseForge manifest is read into one common
 * ModpackInspection, or refused with an error text. Each format has its own reading function, and
 * write_modpack_inspection turns either result into the same JSON shape. The tests pass the
 * manifest text in directly and then look at the struct's fields, the parsed answer or the exact
 * output. Tables of small inputs pin the rules for loaders, files and numbers, two fixtures check
 * whole packs, and the last tests cover error positions and manifests written as arrays.
 */
#include "mods/modpack_inspection.hpp"

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mods/modpack_manifest_records.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::mods {
namespace {

using Json = nlohmann::ordered_json;

// Read as raw text, since the reading functions take text and the tests parse it a second time to
// work out what they expect.
std::string shared_fixture(std::string_view name) {
    return test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / "modpacks" / name);
}

// The answer as the front end receives it, for whole-answer comparisons.
Json answered(const ModpackInspection& inspection) { return Json::parse(write_modpack_inspection(inspection)); }

// Wraps one entry into an otherwise empty index. The entry is pasted in as text, not built as
// JSON, so that repeated keys and escapes reach the reader unchanged.
std::string index_with_file(const std::string& file) { return R"({"files":[)" + file + "]}"; }

// Works out the expected lists from the fixture with its own copy of the file rules, so a change
// to those rules in the reader must be made here too.
TEST(ModrinthIndex, ThePublishedPackAnswersItsVersionLoaderAndJars) {
    const std::string text = shared_fixture("128mbpack-modrinth.index.json");
    auto answer = mrpack_loader_from_dependencies(text);
    // The message after an assertion is evaluated only when it fails, so error() is not called on
    // an answer that holds a value.
    ASSERT_TRUE(answer) << answer.error();
    const Json index = Json::parse(text);
    Json taken = Json::array();
    std::uint64_t skipped = 0;
    for (const Json& file : index["files"]) {
        // A missing env or a missing client entry counts as usable on the client; only the exact
        // word "unsupported" rules a file out.
        const bool client = !file.contains("env") || file["env"].value("client", "") != "unsupported";
        const std::string path = file["path"];
        if (client && file["hashes"].contains("sha1") && path.starts_with("mods/") && path.ends_with(".jar")) {
            taken.push_back({{"path", path}, {"sha1", file["hashes"]["sha1"]}, {"downloads", file["downloads"]}});
        } else {
            // Files that are left out are counted, so taken and skipped together make up the whole
            // files list.
            ++skipped;
        }
    }
    // The keys stand in the order in which the answer is written, because ordered_json compares
    // objects in order.
    const Json expected{{"format", "modrinth"},  {"name", index["name"]},         {"version", index["versionId"]},
                        {"minecraft", "1.20.2"}, {"loader", "fabric"},            {"modrinth_files", taken},
                        {"curseforge_files", Json::array()}, {"skipped_files", skipped}};
    EXPECT_EQ(answered(*answer), expected);
    // Without this, a fixture in which no file qualifies would let the comparison pass with two
    // empty lists.
    EXPECT_FALSE(taken.empty());
}

// Comparing the written text itself also pins the key order and that absent values are written
// out: name and version as empty texts, minecraft and loader as null.
TEST(ModrinthIndex, TheEmptyIndexAnswersEmptyTextsAndNulls) {
    auto answer = mrpack_loader_from_dependencies("{}");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(write_modpack_inspection(*answer),
              R"({"format":"modrinth","name":"","version":"","minecraft":null,"loader":null,)"
              R"("modrinth_files":[],"curseforge_files":[],"skipped_files":0})");
}

// Which loader wins depends on a fixed ranking, not on the order in the file: forge beats a
// fabric-loader written before it, and neoforge beats an earlier forge.
TEST(ModrinthIndex, TheLoaderIsTheFirstKnownDependency) {
    // The key alone counts, so fabric-loader with an empty version still gives fabric. Keys must
    // match exactly: "fabric" and "Forge" are unknown. An empty minecraft stays an empty text
    // here, while a missing one is null.
    const struct {
        std::string_view dependencies;
        Json loader;
        Json minecraft;
    } cases[] = {
        {R"({"minecraft":"1.21","fabric-loader":"0.16","forge":"52"})", "forge", "1.21"},
        {R"({"forge":"1","neoforge":"2"})", "neoforge", nullptr},
        {R"({"quilt-loader":"0.27"})", "quilt", nullptr},
        {R"({"fabric-loader":"","quilt-loader":"1"})", "fabric", nullptr},
        {R"({"fabric":"0.16","minecraft":""})", nullptr, ""},
        {R"({"Forge":"1"})", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto answer = mrpack_loader_from_dependencies(R"({"dependencies":)" + std::string(c.dependencies) + "}");
        ASSERT_TRUE(answer) << c.dependencies << ": " << answer.error();
        const Json json = answered(*answer);
        EXPECT_EQ(json["loader"], c.loader) << c.dependencies;
        EXPECT_EQ(json["minecraft"], c.minecraft) << c.dependencies;
    }
}

// A file must pass every condition at once, and all comparisons respect case: "Mods/", ".JAR" and
// the env value "Unsupported" do not match.
TEST(ModrinthIndex, FilesAreTakenOnlyAsClientJarsUnderModsWithASha1) {
    // The double backslash is a JSON escape for a single one, which is accepted as a separator
    // after mods. The same holds for the rows that must fail, so "..\" is caught like "../".
    const struct {
        std::string_view file;
        bool taken;
    } cases[] = {
        {R"({"path":"mods/a.jar","hashes":{"sha1":"s"}})", true},
        {R"({"path":"mods/a.jar","hashes":{"sha1":"s"},"env":{"client":"unsupported","server":"required"}})", false},
        {R"({"path":"mods/a.jar","hashes":{"sha1":"s"},"env":{"client":"Unsupported"}})", true},
        {R"({"path":"mods/a.jar","hashes":{"sha1":"s"},"env":{"client":"optional","server":"unsupported"}})", true},
        {R"({"path":"mods/a.jar","hashes":{"sha1":"s"},"env":{}})", true},
        {R"({"path":"mods/a.jar","hashes":{"sha1":"s"},"env":null,"fileSize":12})", true},
        {R"({"path":"mods/a.jar","hashes":{"sha512":"s"}})", false},
        {R"({"path":"mods/a.jar"})", false},
        {R"({"path":"mods/deep/er/a.jar","hashes":{"sha1":"s"},"downloads":[]})", true},
        {R"({"path":"mods\\sodium.jar","hashes":{"sha1":"s"}})", true},
        {R"({"path":"Mods/a.jar","hashes":{"sha1":"s"}})", false},
        {R"({"path":"mods/a.JAR","hashes":{"sha1":"s"}})", false},
        {R"({"path":"resourcepacks/a.zip","hashes":{"sha1":"s"}})", false},
        {R"({"path":"config/a.jar","hashes":{"sha1":"s"}})", false},
        // Paths that leave the pack's folder are never mods to fetch.
        {R"({"path":"mods/../../x.jar","hashes":{"sha1":"s"}})", false},
        {R"({"path":"mods/..\\x.jar","hashes":{"sha1":"s"}})", false},
        {R"({"path":"mods/C:/x.jar","hashes":{"sha1":"s"}})", false},
    };
    for (const auto& c : cases) {
        auto answer = mrpack_loader_from_dependencies(index_with_file(std::string(c.file)));
        ASSERT_TRUE(answer) << c.file << ": " << answer.error();
        // Each index holds one file, so it is either taken or counted as skipped; a rejected file
        // does not make the whole index fail.
        EXPECT_EQ(answer->modrinth_files.size(), c.taken ? 1U : 0U) << c.file;
        EXPECT_EQ(answer->skipped_files, c.taken ? 0U : 1U) << c.file;
    }
}

TEST(ModrinthIndex, ATakenFileIsAnsweredAsWritten) {
    // The repeated sha1 is allowed and the last one wins, unlike a repeated name at the top level,
    // which is an error. The backslash in the path and the order of the downloads must come
    // through unchanged.
    auto answer = mrpack_loader_from_dependencies(index_with_file(
        R"({"path":"mods\\sodium.jar","hashes":{"sha1":"first","sha1":"LAST"},"downloads":["https://b","https://a"]})"));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answered(*answer)["modrinth_files"],
              Json::parse(R"([{"path":"mods\\sodium.jar","sha1":"LAST","downloads":["https://b","https://a"]}])"));
}

TEST(CurseForgeManifest, ThePublishedPackAnswersEveryEntry) {
    const std::string text = shared_fixture("nomi-ceu-curseforge-manifest.json");
    auto answer = cf_loader_from_mod_loaders(text);
    ASSERT_TRUE(answer) << answer.error();
    const Json manifest = Json::parse(text);
    Json files = Json::array();
    for (const Json& file : manifest["files"]) {
        // An entry that does not say whether it is required counts as required.
        files.push_back({{"project_id", file["projectID"]}, {"file_id", file["fileID"]}, {"required", file.value("required", true)}});
    }
    // CurseForge entries are not filtered, so skipped_files stays 0.
    const Json expected{{"format", "curseforge"},  {"name", manifest["name"]}, {"version", manifest["version"]},
                        {"minecraft", "1.12.2"},   {"loader", "forge"},        {"modrinth_files", Json::array()},
                        {"curseforge_files", files}, {"skipped_files", 0}};
    EXPECT_EQ(answered(*answer), expected);
    // The fixed count guards the comparison above, which takes its expected list from the same
    // fixture and would also pass if that list were empty.
    EXPECT_EQ(files.size(), 129U);
}

// One entry is chosen first, the primary one or else the first in the list, and only then is its
// id looked at. A primary liteloader therefore gives null although a fabric entry follows it.
TEST(CurseForgeManifest, TheChosenLoaderEntryAloneDecides) {
    // The id is matched by its beginning and without regard to case, so "NeoForge-47.1" gives
    // neoforge and even "forgery-1" gives forge. An empty version becomes null here, whereas the
    // Modrinth reader keeps an empty minecraft text.
    const struct {
        std::string_view minecraft;
        Json loader;
        Json version;
    } cases[] = {
        {R"({"version":"1.20.1","modLoaders":[{"id":"forge-47"},{"id":"NeoForge-47.1","primary":true}]})", "neoforge",
         "1.20.1"},
        {R"({"version":"1","modLoaders":[{"id":"fabric-0.15"},{"id":"forge-1"}]})", "fabric", "1"},
        {R"({"version":"1","modLoaders":[{"id":"Quilt-0.2","primary":true}]})", "quilt", "1"},
        {R"({"version":"1","modLoaders":[{"id":"forgery-1"}]})", "forge", "1"},
        {R"({"version":"1","modLoaders":[{"id":"liteloader-1","primary":true},{"id":"fabric-1"}]})", nullptr, "1"},
        {R"({"version":"1","modLoaders":[{"id":"","primary":true}]})", nullptr, "1"},
        {R"({"version":"1","modLoaders":[]})", nullptr, "1"},
        {R"({"version":"","modLoaders":[{"id":"forge-1"}]})", "forge", nullptr},
        {"null", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto answer = cf_loader_from_mod_loaders(R"({"minecraft":)" + std::string(c.minecraft) + "}");
        ASSERT_TRUE(answer) << c.minecraft << ": " << answer.error();
        const Json json = answered(*answer);
        EXPECT_EQ(json["loader"], c.loader) << c.minecraft;
        EXPECT_EQ(json["minecraft"], c.version) << c.minecraft;
    }
    // Here the minecraft key is missing altogether, which must read like the null in the last row
    // of the table.
    auto without = cf_loader_from_mod_loaders(R"({"name":"P","files":[{"projectID":1,"fileID":2},{"projectID":3,"fileID":4,"required":false}]})");
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(write_modpack_inspection(*without),
              R"({"format":"curseforge","name":"P","version":"","minecraft":null,"loader":null,"modrinth_files":[],)"
              R"("curseforge_files":[{"project_id":1,"file_id":2,"required":true},{"project_id":3,"file_id":4,"required":false}],)"
              R"("skipped_files":0})");
}

// The first row is the largest 64-bit unsigned number, and the one above it is refused. Writing
// matters as well as value: 1.0 and 1e3 are whole numbers but are refused for their form, while -0
// is read.
TEST(CurseForgeManifest, FileIdsAreWholeUnsignedNumbers) {
    // The last rows give an entry as an array: one element is too few, two are enough because
    // required may be left out, and a fourth is too many.
    const struct {
        std::string_view entry;
        bool read;
        std::string_view reason;
    } cases[] = {
        {R"({"projectID":18446744073709551615,"fileID":0})", true, ""},
        {R"({"projectID":-0,"fileID":1})", true, ""},
        {R"({"projectID":18446744073709551616,"fileID":1})", false, "expected u64"},
        {R"({"projectID":-1,"fileID":1})", false, "expected u64"},
        {R"({"projectID":1.0,"fileID":1})", false, "expected u64"},
        {R"({"projectID":1e3,"fileID":1})", false, "expected u64"},
        {R"({"projectID":"1","fileID":1})", false, "expected u64"},
        {R"({"projectID":1})", false, "missing field `fileID`"},
        {R"({"required":true})", false, "missing field `projectID`"},
        {R"({"project_id":1,"file_id":2})", false, "missing field `projectID`"},
        {R"([1])", false, "invalid length 1"},
        {R"([1,2])", true, ""},
        {R"([1,2,false,4])", false, "trailing characters"},
    };
    for (const auto& c : cases) {
        auto answer = cf_loader_from_mod_loaders(R"({"files":[)" + std::string(c.entry) + "]}");
        EXPECT_EQ(answer.has_value(), c.read) << c.entry;
        // Rows that must be read have an empty reason, which is not looked at; error() is called
        // only when there is an error.
        if (!answer) {
            EXPECT_TRUE(answer.error().starts_with("manifest.json: ")) << answer.error();
            EXPECT_NE(answer.error().find(c.reason), std::string::npos) << c.entry << ": " << answer.error();
        }
    }
}

TEST(ManifestReading, FaultsNameTheFileTheKeyAndThePosition) {
    const struct {
        bool modrinth;
        std::string text;
        std::string_view error;  // the whole text, or its beginning when it ends in "…"
    } cases[] = {
        {true, R"({"files":[{"hashes":{}}]})", "modrinth.index.json: missing field `path` at line 1 column 23"},
        {true, "{\"name\":\"a\",\n\"name\":\"b\"}", "modrinth.index.json: duplicate field `name` at line 2 column 6"},
        {true, R"({"files":[{"path":"mods/a.jar","env":"client"}]})",
         "modrinth.index.json: invalid type: string \"client\", expected struct MrEnv at line 1 column 45"},
        {true, R"({"files":[7]})", "modrinth.index.json: invalid type: integer `7`, expected struct MrIndexFile at line 1 column 11"},
        {true, R"({"name":null})", "modrinth.index.json: invalid type: null, expected a string at line 1 column 12"},
        {true, R"({"dependencies":{"forge":1}})", "modrinth.index.json: invalid type: integer `1`, expected a string…"},
        {true, "\xEF\xBB\xBF{}", "modrinth.index.json: …"},
        {true, "{} {}", "modrinth.index.json: trailing characters at line 1 column 4"},
        {true, "{\"name\":\"\xFF\"}", "modrinth.index.json: …"},
        {true, R"(["n","v",[],{},5])", "modrinth.index.json: trailing characters…"},
        {false, R"(["n","v"])", "manifest.json: invalid length 2, expected struct CfManifest with 4 elements…"},
        {false, R"({"minecraft":{"version":"1","version":"2"}})", "manifest.json: duplicate field `version`…"},
        {false, R"({"minecraft":{"modLoaders":[{"primary":"yes"}]}})", "manifest.json: invalid type: string \"yes\", expected a boolean…"},
    };
    for (const auto& c : cases) {
        auto answer = c.modrinth ? mrpack_loader_from_dependencies(c.text) : cf_loader_from_mod_loaders(c.text);
        // This has to stop the test, because the checks below read error(), which exists only on a
        // failed answer.
        ASSERT_FALSE(answer) << c.text;
        if (c.error.ends_with("…")) {
            // The ellipsis takes several bytes in UTF-8, so its length is taken from the literal
            // instead of cutting off one character.
            const std::string_view head = c.error.substr(0, c.error.size() - std::string_view("…").size());
            EXPECT_TRUE(answer.error().starts_with(head)) << answer.error();
            EXPECT_NE(answer.error().find(" at line 1 column "), std::string::npos) << answer.error();
        } else {
            EXPECT_EQ(answer.error(), c.error);
        }
    }
}

TEST(ManifestReading, TheArrayFormsReadByPosition) {
    // The positions are name, version, files and dependencies, and within a file path, hashes, env
    // and downloads. The empty forge version again counts as a loader.
    auto modrinth = mrpack_loader_from_dependencies(R"(["P","1.0",[["mods/a.jar",{"sha1":"s"},null,["u"]]],{"forge":""}])");
    ASSERT_TRUE(modrinth) << modrinth.error();
    EXPECT_EQ(answered(*modrinth)["modrinth_files"], Json::parse(R"([{"path":"mods/a.jar","sha1":"s","downloads":["u"]}])"));
    EXPECT_EQ(modrinth->loader, "forge");
    // The fourth element, the files, may be left out, while the table above shows that an array of
    // two is too short. The null for minecraft reads as no version.
    auto curseforge = cf_loader_from_mod_loaders(R"(["P","2",null])");
    ASSERT_TRUE(curseforge) << curseforge.error();
    EXPECT_EQ(curseforge->version, "2");
    EXPECT_EQ(curseforge->minecraft, std::nullopt);
    // Arrays may be nested: minecraft is its version and its loader list, a loader is its id and
    // the primary flag, and a file is its two ids.
    auto nested = cf_loader_from_mod_loaders(R"(["P","2",["1.7.10",[["forge-10",true]]],[[1,2]]])");
    ASSERT_TRUE(nested) << nested.error();
    EXPECT_EQ(nested->loader, "forge");
    EXPECT_EQ(nested->minecraft, "1.7.10");
}

}  // namespace
}  // namespace ruvo::mods

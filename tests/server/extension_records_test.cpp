// The store, the Modrinth version records and the three content rules.

#include <gtest/gtest.h>

#include "extension_fixture.hpp"
#include "server/extensions/extension_rules.hpp"
#include "support/result_text.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

// Checks how the record store is read and written, how strictly Modrinth version JSON is parsed,
// and the rules that decide whether content fits a server and its other content. The store tests
// work on a real file in a temporary directory, while the parser and rule tests pass values
// straight in and share no state. Most are tables of cases, in which an empty error, empty tag
// list or flag marks the expected outcome. The rules return fixed texts, which the tests compare
// exactly.
class ExtensionStore : public test::TempDirTest {};

TEST_F(ExtensionStore, AbsentStoreIsEmptyAndMissingKeysTakeTheirDefaults) {
    auto none = read_extensions(temp.path());
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
    // Six known keys are left out: icon_url, local, world, required_versions, incompatible and
    // game_versions. The unknown key "extra" is there to be ignored, nested value included.
    temp.write("ruvo-extensions.json",
               R"([{"project_id":"AAA","version_id":"v","title":"T","kind":"plugin","engine":"paper",)"
               R"("path":"plugins/a.jar","hash":"h","enabled":true,"requires":[],"extra":{"x":[1]}}])");
    auto read = read_extensions(temp.path());
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 1U);
    const auto& record = read->front();
    EXPECT_EQ(record.icon_url, std::nullopt);
    EXPECT_FALSE(record.local);
    EXPECT_EQ(record.world, std::nullopt);
    EXPECT_TRUE(record.required_versions.empty() && record.incompatible.empty() && record.game_versions.empty());
}

TEST_F(ExtensionStore, WritesAllFifteenKeysWithNullsAndSortedPins) {
    // Both lists name ZZZ before BBB. The requirements are written in that order, while the pins
    // come out sorted by key.
    Extension record{.project_id = "AAA", .version_id = "v1", .title = "T", .kind = "plugin", .engine = "paper",
                     .path = "plugins/a.jar", .hash = "h", .enabled = true, .requires_ = {"ZZZ", "BBB"},
                     .required_versions = {{"ZZZ", "z1"}, {"BBB", "b1"}}};
    ASSERT_TRUE(write_extensions_json(temp / "ruvo-extensions.json", {record}));
    // Compared as exact text, so key order, two-space indent and the missing final line break are
    // all part of the format. Unset optional values are written as null and empty lists as [], not
    // left out.
    EXPECT_EQ(test::TempDir::read(temp / "ruvo-extensions.json"), R"([
  {
    "icon_url": null,
    "local": false,
    "project_id": "AAA",
    "version_id": "v1",
    "title": "T",
    "kind": "plugin",
    "engine": "paper",
    "world": null,
    "path": "plugins/a.jar",
    "hash": "h",
    "enabled": true,
    "requires": [
      "ZZZ",
      "BBB"
    ],
    "required_versions": {
      "BBB": "b1",
      "ZZZ": "z1"
    },
    "incompatible": [],
    "game_versions": []
  }
])");
}

TEST_F(ExtensionStore, RefusesBrokenStoresWithoutTouchingThem) {
    // Holds the mandatory keys except "enabled" and "requires", so each case can leave out, repeat
    // or spoil one thing.
    const std::string base =
        R"("project_id":"AAA","version_id":"v","title":"T","kind":"plugin","engine":"paper","path":"p","hash":"h")";
    // The second string is a key the error has to mention; when it is empty, only the common
    // prefix is checked. A missing "local" takes its default, but an explicit null is refused.
    // Repeated keys, text after the array, an object at the top and a record written as an array
    // are refused too.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[{" + base + R"(,"requires":[]}])", "enabled"},
        {"[{" + base + R"(,"enabled":true}])", "requires"},
        {"[{" + base + R"(,"enabled":true,"requires":[],"title":"again"}])", "title"},
        {"[{" + base + R"(,"enabled":null,"requires":[]}])", ""},
        {"[{" + base + R"(,"enabled":true,"requires":[],"local":null}])", ""},
        {"[{" + base + R"(,"enabled":true,"requires":[]}] x)", ""},
        {R"({"records":[]})", ""},
        {R"([["AAA"]])", ""},
    };
    for (const auto& [text, named] : cases) {
        temp.write("ruvo-extensions.json", text);
        const auto read = read_extensions(temp.path());
        const std::string error = error_of(read);
        EXPECT_TRUE(error.starts_with("Could not read server data: ")) << text << " -> " << error;
        if (!named.empty()) {
            EXPECT_NE(error.find(named), std::string::npos) << text << " -> " << error;
        }
        // A store that cannot be read must stay as it is, or the user's records would be lost
        // along with the error.
        EXPECT_EQ(test::TempDir::read(temp / "ruvo-extensions.json"), text);
    }
}

TEST_F(ExtensionStore, AStoreOverOneMebibyteIsRefused) {
    // The two brackets count as well: 1048576 spaces make 1048578 bytes, which is too much, while
    // 1048574 spaces make exactly 1048576 and are still read, as an empty list.
    temp.write("ruvo-extensions.json", "[" + std::string(1048576, ' ') + "]");
    EXPECT_EQ(error_of(read_extensions(temp.path())), "File exceeds its size limit.");
    temp.write("ruvo-extensions.json", "[" + std::string(1048574, ' ') + "]");
    EXPECT_EQ(error_of(read_extensions(temp.path())), "(success)");
}

TEST(ModrinthVersionRecords, ReadStrictlyAndSkipOtherKeys) {
    const std::string file = R"({"url":"https://x/a.jar","filename":"a.jar","size":SIZE,"primary":true,"hashes":HASHES})";
    // Fills the two placeholders and puts `tail` behind the files array, so a tail has to start
    // with its own comma. The upper-case placeholders cannot be confused with the lower-case keys
    // "size" and "hashes".
    const auto version = [&](std::string size, std::string hashes, std::string tail) {
        std::string f = file;
        f.replace(f.find("SIZE"), 4, size);
        f.replace(f.find("HASHES"), 6, hashes);
        return R"({"id":"v1","project_id":"P","name":"n","game_versions":["1.21.1"],"loaders":["paper"],"changelog":"x",)"
               R"("files":[)" + f + "]" + tail + "}";
    };
    struct Case {
        std::string body;
        bool reads;
    };
    // A size has to be written as a plain unsigned integer: 18446744073709551615 is the largest
    // 64-bit value and reads, one more does not, and 1.0 and 1e3 fail although they are whole
    // numbers. A null environment is allowed but null dependencies are not. A dependency may lack
    // its project id but not its type. Repeated keys are refused in the version itself yet
    // accepted among the hashes, and only white space may follow the closing brace.
    const std::vector<Case> cases{
        {version("0", "{}", ""), true},
        {version("18446744073709551615", R"({"sha1":"a","sha1":"b"})", R"(,"environment":null)"), true},
        {version("-1", "{}", ""), false},
        {version("1.5", "{}", ""), false},
        {version("1.0", "{}", ""), false},
        {version("1e3", "{}", ""), false},
        {version("18446744073709551616", "{}", ""), false},
        {version("1", R"({"sha1":1})", ""), false},
        {version("1", "{}", R"(,"dependencies":null)"), false},
        {version("1", "{}", R"(,"id":"again")"), false},
        {version("1", "{}", R"(,"dependencies":[{"dependency_type":"required","file_name":"x"}])"), true},
        {version("1", "{}", R"(,"dependencies":[{"project_id":"Q"}])"), false},
        {version("1", "{}", "") + " \n\t", true},
        {version("1", "{}", "") + " x", false},
        {R"({"id":"v1","project_id":"P","name":"n","game_versions":[],"loaders":[]})", false},
    };
    for (const auto& c : cases) {
        const auto read = read_modrinth_version(c.body);
        EXPECT_EQ(read.has_value(), c.reads) << c.body << (read ? "" : " -> " + read.error());
    }
    // Of two sha1 entries the later one wins, so "b" is kept. Absent dependencies become an empty
    // list and an absent environment stays unset.
    const auto read = read_modrinth_version(version("7", R"({"sha512":"c","sha1":"a","sha1":"b"})", ""));
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->dependencies.empty());
    EXPECT_EQ(read->environment, std::nullopt);
    EXPECT_EQ(read->files[0].size, 7U);
    EXPECT_EQ(read->files[0].hashes, (std::map<std::string, std::string>{{"sha1", "b"}, {"sha512", "c"}}));

    const auto listed = read_modrinth_version_list("[" + version("1", "{}", "") + "," + version("2", "{}", "") + "]");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), 2U);
    EXPECT_TRUE(read_modrinth_version_list("[]") && read_modrinth_version_list("[]")->empty());
    // One bad entry fails the whole list; it is not dropped while the rest is returned.
    EXPECT_FALSE(read_modrinth_version_list("[" + version("1", "{}", "") + "," + version("-2", "{}", "") + "]"));
}

TEST(ContentKinds, AcceptOnlyTheSixPairs) {
    using Tags = std::vector<std::string>;
    const std::string refused(unsupported_content_kind_text);
    struct Case {
        std::string engine, kind;
        Tags tags;  // empty: refused
    };
    // A server accepts its own loader and those it can stand in for, so Paper takes Spigot and
    // Bukkit plugins, but Spigot does not take Paper ones. Datapacks get the single tag "datapack"
    // whatever the software. Kinds are compared with case, so "Plugin" is refused.
    const std::vector<Case> cases{
        {"paper", "plugin", {"paper", "spigot", "bukkit"}}, {"spigot", "plugin", {"spigot", "bukkit"}},
        {"forge", "mod", {"forge"}}, {"neoforge", "mod", {"neoforge"}}, {"fabric", "mod", {"fabric"}},
        {"vanilla", "datapack", {"datapack"}}, {"paper", "datapack", {"datapack"}},
        {"vanilla", "plugin", {}}, {"forge", "plugin", {}}, {"paper", "mod", {}}, {"paper", "Plugin", {}},
        {"paper", "shader", {}},
    };
    for (const auto& c : cases) {
        const auto tags = content_kinds_for_software(c.engine, c.kind);
        if (c.tags.empty()) {
            EXPECT_EQ(error_of(tags), refused) << c.engine << " " << c.kind;
        } else {
            // With value_or an unexpected refusal shows up as an empty list in the failure
            // message, instead of a read from a result that holds no value.
            EXPECT_EQ(tags.value_or(Tags{}), c.tags) << c.engine << " " << c.kind;
        }
    }
}

TEST(ReleaseCompatibility, NeedsTheVersionALoaderAndAServerEnvironment) {
    const std::vector<std::string> accepted{"paper", "spigot"};
    struct Case {
        std::vector<std::string> game_versions, loaders;
        std::optional<std::string> environment;
        bool suits;
    };
    // Versions are compared whole: 1.21.10 begins with 1.21.1 and still does not match. One
    // accepted loader among several is enough, but none at all or one in another case is refused.
    // A missing or "unknown" environment passes, whereas the client-only and single-player ones
    // fail, even where the server part is optional.
    const std::vector<Case> cases{
        {{"1.21", "1.21.1"}, {"spigot"}, std::nullopt, true},
        {{"1.21.1"}, {"fabric", "paper"}, "server_only", true},
        {{"1.21.1"}, {"paper"}, "unknown", true},
        {{"1.21.10"}, {"paper"}, std::nullopt, false},
        {{"1.21.1"}, {}, std::nullopt, false},
        {{"1.21.1"}, {"Paper"}, std::nullopt, false},
        {{"1.21.1"}, {"paper"}, "client_only", false},
        {{"1.21.1"}, {"paper"}, "singleplayer_only", false},
        {{"1.21.1"}, {"paper"}, "client_only_server_optional", false},
    };
    for (const auto& c : cases) {
        modrinth::Version release{.game_versions = c.game_versions, .loaders = c.loaders, .environment = c.environment};
        const auto checked = check_release_compatibility(release, "1.21.1", accepted);
        EXPECT_EQ(checked.has_value(), c.suits) << testing::PrintToString(c.loaders) << c.environment.value_or("-");
        if (!c.suits) {
            EXPECT_EQ(error_of(checked), incompatible_release_text);
        }
    }
}

// Builds a record with the fields these cases vary and leaves the rest at their defaults. Without
// further arguments it is enabled, has version v1 and belongs to the server as a whole, since no
// world is set.
Extension set_record(std::string id, std::optional<std::string> world = std::nullopt, bool enabled = true,
              std::vector<std::string> needs = {}, std::map<std::string, std::string> pins = {},
              std::vector<std::string> incompatible = {}, std::string version = "v1") {
    return Extension{.project_id = std::move(id), .version_id = std::move(version), .world = std::move(world),
                     .enabled = enabled, .requires_ = std::move(needs), .required_versions = std::move(pins),
                     .incompatible = std::move(incompatible)};
}

TEST(ExtensionSet, ChecksRequirementsPinsAndConflictsPerScope) {
    const std::string missing(missing_dependency_text), pinned(pinned_version_differs_text),
        conflict(projects_conflict_text);
    struct Case {
        std::string name;
        std::vector<Extension> records;
        std::string error;  // empty: consistent
    };
    // Only enabled records make demands or meet them. Scopes do not mix: a project in world w1
    // needs its provider in w1, and neither w2 nor the server scope will do. With B stored as v1
    // and then v2, the first one decides, so a pin to v1 passes and a pin to v2 fails. A conflict
    // counts from whichever side names it, and a project that names itself conflicts too.
    const std::vector<Case> cases{
        {"empty", {}, ""},
        {"met", {set_record("A", {}, true, {"B"}), set_record("B")}, ""},
        {"provider disabled", {set_record("A", {}, true, {"B"}), set_record("B", {}, false)}, missing},
        {"requirer disabled", {set_record("A", {}, false, {"B"})}, ""},
        {"provider at server scope for a world", {set_record("A", "w1", true, {"B"}), set_record("B")}, missing},
        {"provider in another world", {set_record("A", "w1", true, {"B"}), set_record("B", "w2")}, missing},
        {"provider in the same world", {set_record("A", "w1", true, {"B"}), set_record("B", "w1")}, ""},
        {"pin met by the first", {set_record("A", {}, true, {"B"}, {{"B", "v1"}}), set_record("B"), set_record("B", {}, true, {}, {}, {}, "v2")}, ""},
        {"pin differs from the first",
         {set_record("A", {}, true, {"B"}, {{"B", "v2"}}), set_record("B"), set_record("B", {}, true, {}, {}, {}, "v2")}, pinned},
        {"incompatible enabled", {set_record("A", {}, true, {}, {}, {"B"}), set_record("B")}, conflict},
        {"incompatible named by the other", {set_record("A"), set_record("B", {}, true, {}, {}, {"A"})}, conflict},
        {"incompatible disabled", {set_record("A", {}, false, {}, {}, {"B"}), set_record("B")}, ""},
        {"incompatible in another world", {set_record("A", "w1", true, {}, {}, {"B"}), set_record("B", "w2")}, ""},
        {"incompatible with itself", {set_record("A", {}, true, {}, {}, {"A"})}, conflict},
    };
    for (const auto& c : cases) {
        const auto checked = check_extension_set(c.records);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.name;
    }
}

TEST(ModrinthIds, AreShortAsciiWords) {
    EXPECT_TRUE(is_modrinth_id("AbC-09_z"));
    EXPECT_TRUE(is_modrinth_id(std::string(80, 'a')));
    // Just outside the rule: empty, 81 characters where 80 are allowed, a dot, a slash, a space,
    // and a non-ASCII letter. Ids end up in request paths, where a slash would change which
    // resource is asked for.
    for (const std::string& bad : {std::string(), std::string(81, 'a'), std::string("a.b"), std::string("a/b"),
                                  std::string("a b"), std::string("\xc3\xa9")}) {
        EXPECT_FALSE(is_modrinth_id(bad)) << bad;
    }
}

}  // namespace
}  // namespace ruvo::server

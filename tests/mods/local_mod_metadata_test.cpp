/*
 * Checks how a jar's display title is found and what is answered when there is none. Real archives
 * are built with zip and read both as files and as bytes; JSON metadata is tried before the TOML
 * files, and whatever is unreadable falls through to the next source or to the caller's fallback.
 * The later tests cover the TOML line scan alone, the entry built for a stored jar, and the check
 * for Fabric or Quilt metadata.
 */
#include "mods/local_mod_metadata.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "launch/basics/mods_folder_check.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::mods {
namespace {

class LocalModMetadata : public test::TempDirTest {
protected:
    std::filesystem::path jar(std::string_view name, const test::FileList& files) {
        return test::info_zip(temp, name, files);
    }
};

TEST_F(LocalModMetadata, TakesTheTitleFromTheFirstSourceThatGivesOne) {
    // The first displayName is an unfilled placeholder and must be passed over. The second is
    // indented, single-quoted and followed by a space and CRLF, all of which have to be stripped.
    const std::string toml_with_placeholder =
        "[[mods]]\r\nmodId=\"m\"\r\ndisplayName=\"${file.jarVersion}\"\r\n  displayName = 'My Mod' \r\n";
    // A blank name, a name that is no string and JSON with a trailing comma all count as no title,
    // so the next source is used. The NeoForge file goes before mods.toml. A name nested under
    // quilt_loader is not looked for, and entry names must match in case and full path.
    struct Case {
        std::string_view name;
        test::FileList files;
        std::string_view title;
    } cases[] = {
        {"fabric.jar", {{"fabric.mod.json", R"({"id":"sodium","name":"  Sodium "})"}}, "Sodium"},
        {"both.jar", {{"fabric.mod.json", R"({"name":"Json"})"}, {"META-INF/mods.toml", "displayName=\"Toml\""}}, "Json"},
        {"empty-name.jar", {{"fabric.mod.json", R"({"name":"  "})"}, {"META-INF/mods.toml", "displayName=\"Toml\""}}, "Toml"},
        {"number-name.jar", {{"fabric.mod.json", R"({"name":7})"}, {"quilt.mod.json", R"({"name":"Quilt"})"}}, "Quilt"},
        {"bad-json.jar", {{"fabric.mod.json", R"({"name":"A",})"}, {"META-INF/mods.toml", "displayName='B'"}}, "B"},
        {"nested-quilt.jar", {{"quilt.mod.json", R"({"quilt_loader":{"metadata":{"name":"Deep"}}})"}}, "fallback"},
        {"placeholder.jar", {{"META-INF/mods.toml", toml_with_placeholder}}, "My Mod"},
        {"neo.jar", {{"META-INF/neoforge.mods.toml", "displayName=\"Neo\""}, {"META-INF/mods.toml", "displayName=\"Old\""}}, "Neo"},
        {"longer-key.jar", {{"META-INF/mods.toml", "displayNameX=\"No\"\ndisplayName \"No\"\ndisplayName=\"\"\n"}}, "fallback"},
        {"wrong-case.jar", {{"Fabric.mod.json", R"({"name":"No"})"}, {"mods.toml", "displayName=\"No\""}}, "fallback"},
        {"none.jar", {{"readme.txt", "hello"}}, "fallback"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path made = jar(c.name, c.files);
        EXPECT_EQ(read_local_mod_metadata(made, "fallback"), c.title) << c.name;
        // The import reads the same title from the bytes it has just written.
        EXPECT_EQ(read_local_mod_metadata_of_bytes(test::TempDir::read(made), "fallback"), c.title) << c.name;
    }
    // A file that is no zip and a file that does not exist both give the fallback rather than an
    // error.
    EXPECT_EQ(read_local_mod_metadata(temp.write("not-a-zip.jar", "plain text"), "fallback"), "fallback");
    EXPECT_EQ(read_local_mod_metadata_of_bytes("plain text", "fallback"), "fallback");
    EXPECT_EQ(read_local_mod_metadata(temp / "missing.jar", "fallback"), "fallback");
}

TEST_F(LocalModMetadata, TheTomlScanIsALineScanNotToml) {
    // Quotes are stripped only at the ends of the value, so a trailing comment stays in it along
    // with the inner quote. Triple quotes vanish and spaces inside the quotes are trimmed. A "${"
    // anywhere in the value drops that line, and the scan goes on to the next.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"displayName = \"A\" # note", std::string("A\" # note")},
        {"displayName=\"\"\"Triple\"\"\"", std::string("Triple")},
        {"  displayName\t=  ' Spaced '  ", std::string("Spaced")},
        {"displayName = \"prefix ${x} suffix\"\ndisplayName=\"Later\"", std::string("Later")},
        {"display_name = \"No\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(scan_toml_display_name(text), name) << text;
}

TEST_F(LocalModMetadata, AnEntryForAStoredJarFallsBackToItsStem) {
    const auto path = jar("plain.jar", {{"readme.txt", "x"}});
    // The file on disk is plain.jar, but slug, title and local_file all follow the name passed in.
    // The number stays in the title here, unlike in an import, where the dropped name is used.
    const ModEntry entry = local_mod_entry_for_file(path, "Foo (2).jar");
    EXPECT_EQ(json::write_record_compact(entry),
              R"j({"slug":"local:Foo (2).jar","title":"Foo (2)","icon_url":null,"enabled":true,"local_file":"Foo (2).jar","version_id":null})j");
    // A name that is only an extension has no stem to cut out and is returned whole.
    EXPECT_EQ(file_stem_or_name(".jar"), ".jar");
}

// Only an entry at the top level of the archive counts, so sub/fabric.mod.json does not. An
// unreadable or missing file answers false, the same as a jar for another loader.
TEST_F(LocalModMetadata, TheFabricJarTestLooksForEitherMetadataFile) {
    EXPECT_TRUE(launch::check_mods_folder(jar("f.jar", {{"fabric.mod.json", "{}"}})));
    EXPECT_TRUE(launch::check_mods_folder(jar("q.jar", {{"quilt.mod.json", "{}"}})));
    EXPECT_FALSE(launch::check_mods_folder(jar("forge.jar", {{"META-INF/mods.toml", ""}})));
    EXPECT_FALSE(launch::check_mods_folder(jar("nested.jar", {{"sub/fabric.mod.json", "{}"}})));
    EXPECT_FALSE(launch::check_mods_folder(temp.write("text.jar", "not a zip")));
    EXPECT_FALSE(launch::check_mods_folder(temp / "missing.jar"));
}

}  // namespace
}  // namespace ruvo::mods

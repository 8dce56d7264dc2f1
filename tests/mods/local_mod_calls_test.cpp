// The local jar commands through the real command path, with jars made by zip.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "modpack_calls.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Starts each test with one stored modpack whose id is in id_. A fatal assertion in SetUp keeps
// the test body from running, so the tests may use id_ without checking it again.
class LocalModCalls : public test_support::ModpackCallTest {
protected:
    void SetUp() override {
        // value() with a default turns an answer without an id into an empty string, which the
        // assertion below then catches.
        id_ = ok("create_modpack", {{"name", "Locals"}}).value("id", "");
        ASSERT_FALSE(id_.empty());
    }
    // Passes the jar as a body file and the name and modpack id as header text, so a non-ASCII
    // name has to be percent-encoded by the caller, such as M%C3%BCll.jar. Returns the raw
    // outcome, because the refusal test needs the exit code and text of failed calls.
    tools::call_child::RuvoCallOutcome import(const fs::path& body, const std::string& file_name,
                                              const std::string& modpack_id) {
        return run({"import_local_mod_bytes", "--body", body.string(), "--header", "x-file-name: " + file_name,
                    "--header", "x-modpack-id: " + modpack_id});
    }
    // Made once: a second zip run would stamp other times into the archive.
    fs::path sodium_jar() {
        // The name is padded with spaces on purpose: a title of exactly "Sodium" then shows that
        // the import trims it.
        if (sodium_.empty()) sodium_ = test::info_zip(temp, "sodium-src.jar", {{"fabric.mod.json", R"({"name":"  Sodium "})"}});
        return sodium_;
    }
    // Stays empty until the first sodium_jar() call fills it.
    fs::path sodium_;
    std::string id_;
};

// Drops a single trailing newline and keeps everything else, embedded NUL bytes included, so the
// result can be compared with the bare refusal text.
std::string text_of(const tools::call_child::RuvoCallOutcome& outcome) {
    std::string out = outcome.out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST_F(LocalModCalls, AnImportedJarIsStoredUnderItsOwnNameWithItsTitle) {
    // A Windows path is sent here: the part after the last backslash is kept and %C3%BC becomes
    // the two UTF-8 bytes of the letter.
    const auto imported = import(sodium_jar(), "C:\\Downloads\\M%C3%BCll.jar", id_);
    ASSERT_EQ(imported.code, 0) << imported.out << imported.err;
    // Compares the raw line rather than parsed JSON, which also fixes the key order, the explicit
    // nulls and the closing newline.
    EXPECT_EQ(imported.out,
              "{\"slug\":\"local:M\xC3\xBCll.jar\",\"title\":\"Sodium\",\"icon_url\":null,\"enabled\":true,"
              "\"local_file\":\"M\xC3\xBCll.jar\",\"version_id\":null}\n");
    EXPECT_EQ(test::TempDir::read(local_mods(id_) / "M\xC3\xBCll.jar"), test::TempDir::read(sodium_jar()));
    const Json mods = stored_modpack(id_)["mods"];
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0]["local_file"], "M\xC3\xBCll.jar");

    // The same name again is numbered, and the title falls back to the dropped name's stem.
    const fs::path plain = temp.write("plain.bin", "not a zip");
    // The name is taken, so the file becomes number 2. The body is no zip and offers no title, and
    // the fallback comes from the name as dropped, without the number.
    const auto again = import(plain, "/home/me/M%C3%BCll.jar", id_);
    EXPECT_EQ(Json::parse(again.out)["slug"], "local:M\xC3\xBCll (2).jar");
    EXPECT_EQ(Json::parse(again.out)["title"], "M\xC3\xBCll");
    // The extension test ignores case, yet the stored name keeps the capitals as sent.
    const auto upper = import(plain, "Better Mod.JAR", id_);
    EXPECT_EQ(Json::parse(upper.out)["local_file"], "Better Mod.JAR");
    EXPECT_EQ(stored_modpack(id_)["mods"].size(), 3u);
}

TEST_F(LocalModCalls, ImportRefusals) {
    const fs::path jar = sodium_jar();
    const fs::path empty = temp.write("empty.bin", "");
    // "folder/.." leaves no usable last component and is refused like an empty name. Escapes are
    // decoded before the name is judged, so %00 and %3F show up decoded in the message. The
    // explicit length 25 is 18 bytes of prefix plus 7 of name; without it the string would end at
    // the NUL.
    const struct {
        fs::path body;
        std::string name;
        std::string modpack;
        std::string text;
    } cases[] = {
        {empty, "x.jar", id_, "Expected file contents."},
        {jar, "mod.zip", id_, "Only .jar files can be added to a modpack"},
        {jar, "", id_, "Only .jar files can be added to a modpack"},
        {jar, "folder/..", id_, "Only .jar files can be added to a modpack"},
        {jar, "a%00b.jar", id_, std::string("Unsafe file name: a\0b.jar", 25)},
        {jar, "what%3F.jar", id_, "Unsafe file name: what?.jar"},
        {jar, "x.jar", "nope", "Modpack not found"},
        {jar, "x.jar", "..\\x", "Modpack not found"},
    };
    for (const auto& c : cases) {
        const auto outcome = import(c.body, c.name, c.modpack);
        EXPECT_EQ(outcome.code, 1) << c.name;
        EXPECT_EQ(text_of(outcome), c.text) << c.name;
    }
    // A refused import may leave the folder absent or empty. exists() is asked first because
    // is_empty() throws on a missing path.
    EXPECT_FALSE(fs::exists(local_mods(id_)) && !fs::is_empty(local_mods(id_)));
    EXPECT_EQ(stored_modpack(id_)["mods"].size(), 0u);
}

TEST_F(LocalModCalls, StagePasteAndCopyNumberTheirCopies) {
    temp.write("RUVO/local-mods/" + id_ + "/a.jar", "a");
    // copy_file creates no folders; it relies on the one that a.jar was just written to.
    fs::copy_file(sodium_jar(), local_mods(id_) / "s.jar");
    const Json first = ok("stage_local_mod_for_clipboard", {{"modpackId", id_}, {"localFilename", "a.jar"}});
    // The first staged copy still occupies a.jar in the clipboard folder, so the second becomes "a
    // (2).jar". Both keep the "local:staged:" prefix.
    const Json second = ok("stage_local_mod_for_clipboard", {{"modpackId", id_}, {"localFilename", "a.jar"}});
    EXPECT_EQ(first["slug"], "local:staged:a.jar");
    EXPECT_EQ(first["title"], "a");
    EXPECT_EQ(second["slug"], "local:staged:a (2).jar");
    EXPECT_EQ(second["local_file"], "a (2).jar");
    EXPECT_TRUE(fs::exists(local_mods(id_) / "a.jar"));

    // Pasting into the modpack the jar came from meets the original a.jar, so the pasted file is
    // numbered there, and the slug loses its "staged:" part.
    const Json pasted = ok("adopt_staged_local_mod", {{"targetModpackId", id_}, {"stagedFilename", "a.jar"}});
    EXPECT_EQ(pasted["slug"], "local:a (2).jar");
    EXPECT_FALSE(fs::exists(app_data() / "clipboard-local-mods/a.jar"));
    // Pasting uses up the staged file, so a second paste of the same name fails, although "a
    // (2).jar" is still staged.
    EXPECT_EQ(refused("adopt_staged_local_mod", {{"targetModpackId", id_}, {"stagedFilename", "a.jar"}}),
              "Staged mod file not found: a.jar");

    // No modpack called "other" was created: copying needs only the source file. The title comes
    // from the metadata inside the jar, not from the name s.jar.
    const Json copied = ok("copy_local_mod_to_modpack",
                           {{"sourceModpackId", id_}, {"targetModpackId", "other"}, {"localFilename", "s.jar"}});
    EXPECT_EQ(copied["title"], "Sodium");
    EXPECT_EQ(copied["local_file"], "s.jar");
    EXPECT_TRUE(fs::exists(local_mods(id_) / "s.jar"));
    EXPECT_TRUE(fs::exists(local_mods("other") / "s.jar"));
    // None of them edits the store.
    EXPECT_EQ(stored_modpack(id_)["mods"].size(), 0u);

    EXPECT_EQ(refused("copy_local_mod_to_modpack",
                      {{"sourceModpackId", id_}, {"targetModpackId", "other"}, {"localFilename", "none.jar"}}),
              "Local mod file not found: none.jar");
    EXPECT_EQ(refused("stage_local_mod_for_clipboard", {{"modpackId", id_}, {"localFilename", "../a.jar"}}),
              "Unsafe file name: ../a.jar");
    // Here a modpack id that looks like a path is refused with the file name message, whereas the
    // import answers "Modpack not found" for the same id.
    EXPECT_EQ(refused("stage_local_mod_for_clipboard", {{"modpackId", "..\\x"}, {"localFilename", "a.jar"}}),
              "Unsafe file name: ..\\x");
}

// same.jar has 5 bytes on both sides but different contents, so finding "abcde" afterwards shows
// that equal size alone means no copy. grown.jar differs in size and is replaced. A missing file
// and an unsafe name are passed over without failing the call, and files outside the list stay.
TEST_F(LocalModCalls, SyncCopiesByTheSizeRuleAndFilterFindsTheNonFabricJars) {
    temp.write("RUVO/local-mods/" + id_ + "/new.jar", "fresh");
    temp.write("RUVO/local-mods/" + id_ + "/same.jar", "12345");
    temp.write("RUVO/local-mods/" + id_ + "/grown.jar", "longer now");
    temp.write(".minecraft/cloud-mods/locals-1-21/same.jar", "abcde");
    temp.write(".minecraft/cloud-mods/locals-1-21/grown.jar", "old");
    temp.write(".minecraft/cloud-mods/locals-1-21/extra.jar", "stays");
    // The trailing slash here and the leading spaces added in the call must both be tolerated.
    const std::string folder = (game_dir() / "cloud-mods" / "locals-1-21").string() + "/";
    const Json names = Json::array({"new.jar", "same.jar", "grown.jar", "missing.jar", "a/b.jar"});
    EXPECT_TRUE(ok("sync_local_mods", {{"modpackId", id_}, {"folder", "  " + folder}, {"filenames", names}}).is_null());
    const fs::path dest = game_dir() / "cloud-mods" / "locals-1-21";
    EXPECT_EQ(test::TempDir::read(dest / "new.jar"), "fresh");
    EXPECT_EQ(test::TempDir::read(dest / "same.jar"), "abcde");
    EXPECT_EQ(test::TempDir::read(dest / "grown.jar"), "longer now");
    EXPECT_EQ(test::TempDir::read(dest / "extra.jar"), "stays");
    EXPECT_EQ(refused("sync_local_mods", {{"modpackId", id_}, {"folder", (game_dir() / "elsewhere").string()},
                                          {"filenames", names}}),
              "Invalid mods folder.");

    fs::copy_file(sodium_jar(), local_mods(id_) / "fabric.jar");
    fs::copy_file(test::info_zip(temp, "q.jar", {{"quilt.mod.json", "{}"}}), local_mods(id_) / "quilt.jar");
    fs::copy_file(test::info_zip(temp, "f.jar", {{"META-INF/mods.toml", ""}}), local_mods(id_) / "forge.jar");
    // new.jar is plain text and still counts as non-Fabric, since no metadata can be found in it.
    // The Quilt jar counts as Fabric, and the missing file and the unsafe name are left out of the
    // answer.
    const Json others = ok("filter_non_fabric_local_mods",
                           {{"modpackId", id_},
                            {"filenames", Json::array({"forge.jar", "fabric.jar", "missing.jar", "new.jar", "quilt.jar",
                                                       "x:y.jar"})}});
    EXPECT_EQ(others, Json::array({"forge.jar", "new.jar"}));
}

}  // namespace
}  // namespace ruvo::mods

// The modpack editing commands through the real command path.

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "modpack_calls.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The tests carry state from one call to the next through the files in the fixture's temp home,
// chiefly the store. That is why a test can run a command with ok() and then check its lasting
// effect with stored() or stored_modpack().
class ModpackCommandCalls : public test_support::ModpackCallTest {
protected:
    // Creates a modpack and returns its id for the later calls of a test. The extra arguments come
    // in by value so that the name can be added to them. If the call fails, ok() yields a null
    // JSON, on which value() throws, so the test ends here instead of going on with an empty id.
    std::string create(const std::string& name, Json extra = Json::object()) {
        extra["name"] = name;
        return ok("create_modpack", extra).value("id", "");
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        const Json store = stored();
        for (const auto& modpack : store["modpacks"]) out.push_back(modpack["name"]);
        return out;
    }
};

// Returned as raw text, so that the store can be compared byte for byte, whitespace included.
std::string golden_default_store() {
    return test::TempDir::read(fs::path(RUVO_MODS_TEST_FIXTURES) / "default-modpacks.json");
}

// Listing is a reading command that still creates the store when there is none. The test pins both
// halves: the first call writes the file, and a later one leaves it alone.
TEST_F(ModpackCommandCalls, AFirstListWritesTheDefaultStoreAndASecondWritesNothing) {
    const auto first = run({"list_modpacks", "{}"});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    const std::string golden = golden_default_store();
    EXPECT_EQ(test::TempDir::read(store_file()), golden);
    // The file and the answer hold the same JSON in different layouts. Parsing and dumping the
    // golden text brings it to the compact form, and ordered_json keeps the key order, so that
    // order is compared too.
    EXPECT_EQ(first.out, Json::parse(golden).dump() + "\n");
    struct stat before {};
    ASSERT_EQ(::stat(store_file().c_str(), &before), 0);

    // This call passes no argument object at all and must answer just as the one with an empty
    // object did.
    const auto second = run({"list_modpacks"});
    EXPECT_EQ(second.out, first.out);
    struct stat after {};
    ASSERT_EQ(::stat(store_file().c_str(), &after), 0);
    // Equal bytes alone would not show that nothing was written. A store written to a new file and
    // renamed into place would have another inode, so the number must stay the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(test::TempDir::read(store_file()), golden);
}

// Covers the name rules at their edges, then the loader and icon arguments, where an unusable
// value does not fail the call but falls back to fabric or to null.
TEST_F(ModpackCommandCalls, CreateChecksTheNameAndTakesOnlyModrinthIcons) {
    const auto created = ok("create_modpack", {{"name", "  My Pack  "}});
    EXPECT_EQ(created["name"], "My Pack");
    // The id is built from the trimmed name in lower case, with a hyphen for the space, and ends
    // in digits. regex_match must cover the whole id, so nothing may follow those digits.
    EXPECT_TRUE(std::regex_match(created["id"].get<std::string>(), std::regex("custom-my-pack-[0-9]+")));
    EXPECT_EQ(created["base"], "custom");
    EXPECT_EQ(created["loader"], "fabric");
    EXPECT_TRUE(created["icon_url"].is_null());
    // The answer must be exactly what was stored. Objects of ordered_json compare as sequences, so
    // a different key order would fail as well.
    EXPECT_EQ(stored_modpack(created["id"]), created);
    // Creating a modpack does not select it; compare the import test, where the new modpack
    // becomes active.
    EXPECT_EQ(stored()["active_modpack_id"], "default-vulcan");

    // The first modpack was stored under its trimmed name, so this one collides with it. The
    // comparison respects case, since "my pack" is accepted a few lines below.
    EXPECT_EQ(refused("create_modpack", {{"name", "My Pack"}}), "A modpack with this name already exists");
    EXPECT_EQ(refused("create_modpack", {{"name", " \t "}}), "Name cannot be empty");
    EXPECT_EQ(refused("create_modpack", {{"name", std::string(41, 'x')}}), "Name is too long (max. 40 characters)");
    create("my pack");
    create(std::string(40, 'x'));
    // Forty two-byte letters make 80 bytes and must still pass, so the limit of 40 counts
    // characters, not bytes.
    std::string umlauts;
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xA4";
    create(umlauts);
    // No character of this name survives into the id, which leaves an empty middle part between
    // two hyphens, before the digits.
    EXPECT_EQ(ok("create_modpack", {{"name", "!!!"}})["id"].get<std::string>().substr(0, 8), "custom--");

    // The loader is matched without regard to case. Quilt and null both end up as fabric.
    const std::pair<Json, Json> loaders[] = {{"NeoForge", "neoforge"}, {"quilt", "fabric"}, {nullptr, "fabric"}};
    // The counter runs on through both loops, giving L0 to L2 and then I3 to I7, because a
    // repeated name would be refused.
    int n = 0;
    for (const auto& [loader, kind] : loaders) {
        EXPECT_EQ(ok("create_modpack", {{"name", "L" + std::to_string(n++)}, {"loader", loader}})["loader"], kind);
    }
    // An icon is kept, trimmed, only with https, exactly the Modrinth CDN host and a path after
    // it. The last two rows are the bare host and a longer host that merely begins with the right
    // name; both give null.
    const std::pair<std::string, Json> icons[] = {
        {"  https://cdn.modrinth.com/data/AANobbMI/icon.png ", "https://cdn.modrinth.com/data/AANobbMI/icon.png"},
        {"http://cdn.modrinth.com/data/x/icon.png", nullptr},
        {"https://example.com/icon.png", nullptr},
        {"https://cdn.modrinth.com", nullptr},
        {"https://cdn.modrinth.com.example.com/x.png", nullptr},
    };
    for (const auto& [icon, kept] : icons) {
        EXPECT_EQ(ok("create_modpack", {{"name", "I" + std::to_string(n++)}, {"iconUrl", icon}})["icon_url"], kept)
            << icon;
    }
}

// The source holds three entries for two file names: two share x.jar, which exists, and one names
// gone.jar, which was never written. Cloning has to treat these cases differently.
TEST_F(ModpackCommandCalls, CloneNumbersTheNameAndCopiesLocalJars) {
    const std::string id = create("Pack");
    // The jar is put straight into the modpack's own folder, since add_mod_to_modpack is given
    // only its file name here.
    temp.write("RUVO/local-mods/" + id + "/x.jar", "jar bytes");
    ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "local:x.jar"}, {"title", "X"}, {"local_file", "x.jar"}}}});
    ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "again"}, {"title", "X"}, {"local_file", "x.jar"}}}});
    ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "gone"}, {"title", "G"}, {"local_file", "gone.jar"}}}});

    const Json second = ok("clone_modpack", {{"id", id}});
    EXPECT_EQ(second["name"], "Pack 2");
    EXPECT_EQ(ok("clone_modpack", {{"id", id}})["name"], "Pack 3");
    // The number is added to the full name of the source and not counted up from it, so a clone of
    // "Pack 2" becomes "Pack 2 2" although "Pack 3" is taken.
    EXPECT_EQ(ok("clone_modpack", {{"id", second["id"]}})["name"], "Pack 2 2");

    const auto& mods = second["mods"];
    ASSERT_EQ(mods.size(), 3u);
    EXPECT_EQ(mods[0]["slug"], "local:x.jar");
    // The second entry that names x.jar gets a copy of its own. Its slug "again" is replaced by
    // one made from the new file name, so that slug and local_file agree.
    EXPECT_EQ(mods[1]["slug"], "local:x (2).jar");
    EXPECT_EQ(mods[1]["local_file"], "x (2).jar");
    EXPECT_EQ(mods[2]["slug"], "gone");  // its jar is missing, so it stays as it was
    EXPECT_EQ(test::names_in(local_mods(second["id"])), (std::vector<std::string>{"x (2).jar", "x.jar"}));
    EXPECT_EQ(test::TempDir::read(local_mods(second["id"]) / "x (2).jar"), "jar bytes");

    // A clone of a default modpack is an ordinary custom one: it keeps the performance setting but
    // loses the auto_default mark, and it does not become active.
    const Json vulcan = ok("clone_modpack", {{"id", "default-vulcan"}});
    EXPECT_EQ(vulcan["base"], "custom");
    EXPECT_EQ(vulcan["performance_enabled"], true);
    EXPECT_TRUE(vulcan["auto_default"].is_null());
    EXPECT_EQ(stored()["active_modpack_id"], "default-vulcan");
}

// Runs a chain of edits on one modpack and compares the end result once, so each call below builds
// on the ones before it.
TEST_F(ModpackCommandCalls, EditsOfModsAndOverrides) {
    const std::string id = create("Edit");
    ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "sodium"}, {"title", "Sodium"}}}});
    // A slug that is already there makes the add succeed without effect. The first title and the
    // enabled state must survive, as the expected rows show.
    ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "sodium"}, {"title", "Other"}, {"enabled", false}}}});
    const Json many = Json::array({{{"slug", "sodium"}, {"title", "S"}}, {{"slug", "lithium"}, {"title", "L"}},
                                   {{"slug", "lithium"}, {"title", "L2"}},
                                   {{"slug", "local:j.jar"}, {"title", "J"}, {"local_file", "j.jar"}},
                                   {{"slug", "iris"}, {"title", "I"}}});
    // The answer counts the entries really added. Of five, sodium is already present, the second
    // lithium repeats the first and the local jar is left out, so lithium and iris remain: 2.
    EXPECT_EQ(ok("add_mods_to_modpack", {{"modpackId", id}, {"modEntries", many}}), 2);
    ok("set_mod_enabled", {{"modpackId", id}, {"slug", "lithium"}, {"enabled", false}});
    ok("set_mod_version", {{"modpackId", id}, {"slug", "iris"}, {"versionId", "v1"}});
    ok("set_mod_version", {{"modpackId", id}, {"slug", "sodium"}, {"versionId", "v2"}});
    // Leaving out versionId removes the pin, so sodium goes from "v2" back to null.
    ok("set_mod_version", {{"modpackId", id}, {"slug", "sodium"}});
    ok("set_dependency_override", {{"modpackId", id}, {"projectKey", "fabric-api"}, {"versionId", "1"}});
    // An override for the same key replaces the earlier one, so "2" is what remains.
    ok("set_dependency_override", {{"modpackId", id}, {"projectKey", "fabric-api"}, {"versionId", "2"}});
    ok("set_dependency_override", {{"modpackId", id}, {"projectKey", "b"}, {"versionId", ""}});
    ok("clear_dependency_override", {{"modpackId", id}, {"projectKey", "b"}});
    // Clearing a key that has no override is not an error, unlike naming an unknown mod at the end
    // of this test.
    ok("clear_dependency_override", {{"modpackId", id}, {"projectKey", "never"}});
    ok("set_modpack_performance", {{"modpackId", id}, {"enabled", true}});

    const Json modpack = stored_modpack(id);
    const Json expected_mods = Json::array(
        {{{"slug", "sodium"}, {"title", "Sodium"}, {"icon_url", nullptr}, {"enabled", true}, {"local_file", nullptr}, {"version_id", nullptr}},
         {{"slug", "lithium"}, {"title", "L"}, {"icon_url", nullptr}, {"enabled", false}, {"local_file", nullptr}, {"version_id", nullptr}},
         {{"slug", "iris"}, {"title", "I"}, {"icon_url", nullptr}, {"enabled", true}, {"local_file", nullptr}, {"version_id", "v1"}}});
    EXPECT_EQ(modpack["mods"], expected_mods);
    // The extra parentheses are needed because the preprocessor would otherwise take the comma
    // inside the braces as the end of a macro argument.
    EXPECT_EQ(modpack["dependency_overrides"], (Json{{"fabric-api", "2"}}));
    EXPECT_EQ(modpack["performance_enabled"], true);

    EXPECT_EQ(refused("set_mod_enabled", {{"modpackId", id}, {"slug", "nope"}, {"enabled", true}}), "Mod not found");
    EXPECT_EQ(refused("set_mod_version", {{"modpackId", id}, {"slug", "nope"}}), "Mod not found");
}

// Each call is well formed apart from the modpack id, so the id alone must cause the refusal, even
// where there would be nothing to do, as with the empty modEntries.
TEST_F(ModpackCommandCalls, AnUnknownModpackIsRefusedAndTheStoreStaysUntouched) {
    // The store has to exist before the refused calls, so that there is a text to compare with
    // afterwards.
    ok("list_modpacks");
    const std::string before = test::TempDir::read(store_file());
    const std::pair<std::string, Json> calls[] = {
        {"clone_modpack", {{"id", "x"}}},
        {"delete_modpack", {{"id", "x"}}},
        {"set_active_modpack", {{"id", "x"}}},
        {"set_modpack_performance", {{"modpackId", "x"}, {"enabled", true}}},
        {"add_mod_to_modpack", {{"modpackId", "x"}, {"modEntry", {{"slug", "a"}, {"title", "A"}}}}},
        {"add_mods_to_modpack", {{"modpackId", "x"}, {"modEntries", Json::array()}}},
        {"remove_mod_from_modpack", {{"modpackId", "x"}, {"slug", "a"}}},
        {"set_mod_enabled", {{"modpackId", "x"}, {"slug", "a"}, {"enabled", true}}},
        {"set_mod_version", {{"modpackId", "x"}, {"slug", "a"}}},
        {"set_dependency_override", {{"modpackId", "x"}, {"projectKey", "a"}, {"versionId", "b"}}},
        {"clear_dependency_override", {{"modpackId", "x"}, {"projectKey", "a"}}},
    };
    for (const auto& [command, args] : calls) EXPECT_EQ(refused(command, args), "Modpack not found") << command;
    EXPECT_EQ(test::TempDir::read(store_file()), before);
}

TEST_F(ModpackCommandCalls, RemovingALocalModDeletesItsJarsOnlyFromThisModpacksFolders) {
    const std::string id = create("Pack");
    temp.write("RUVO/local-mods/" + id + "/m.jar", "m");
    const fs::path cloud = game_dir() / "cloud-mods";
    // The first two folders belong to the modpack named Pack, without and with the performance
    // part. "packs-1-21" checks that a folder which merely starts with the same letters is left
    // alone.
    for (const char* folder : {"pack-1-21", "pack-performance-1-21", "packs-1-21", "other-1-21"}) {
        temp.write(std::string(".minecraft/cloud-mods/") + folder + "/m.jar", "m");
    }
    ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "local:m.jar"}, {"title", "M"}, {"local_file", "m.jar"}}}});
    ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "keep"}, {"title", "K"}}}});
    ok("remove_mod_from_modpack", {{"modpackId", id}, {"slug", "local:m.jar"}});

    EXPECT_EQ(stored_modpack(id)["mods"].size(), 1u);
    EXPECT_FALSE(fs::exists(local_mods(id) / "m.jar"));
    EXPECT_FALSE(fs::exists(cloud / "pack-1-21/m.jar"));
    EXPECT_FALSE(fs::exists(cloud / "pack-performance-1-21/m.jar"));
    EXPECT_TRUE(fs::exists(cloud / "packs-1-21/m.jar"));
    EXPECT_TRUE(fs::exists(cloud / "other-1-21/m.jar"));

    // A slug that occurs twice goes twice; one that no entry has still succeeds.
    ok("add_mods_to_modpack", {{"modpackId", id}, {"modEntries", Json::array({{{"slug", "x"}, {"title", "X"}}})}});
    // The slug x is already in the list, so this add changes nothing.
    ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "x"}, {"title", "X"}}}});
    ok("remove_mod_from_modpack", {{"modpackId", id}, {"slug", "keep"}});
    ok("remove_mod_from_modpack", {{"modpackId", id}, {"slug", "never"}});
    // With keep removed and no entry matching "never", the single x is what is left.
    EXPECT_EQ(stored_modpack(id)["mods"].size(), 1u);
}

TEST_F(ModpackCommandCalls, DeletingTheActiveModpackFallsBackToTheDefaultOfTheSelectedVersion) {
    // The selected version decides the fallback: 1.21.1 leads to default-vulcan below.
    temp.write(".minecraft/ruvo/settings.json", R"({"ram_gb": 4, "selected_version": "1.21.1"})");
    const std::string id = create("Mine");
    ok("set_active_modpack", {{"id", id}});
    EXPECT_EQ(stored()["active_modpack_id"], id);
    EXPECT_EQ(stored()["modpack_explicitly_selected"], true);

    // Only some default modpacks are protected. These two are refused, while default-vanilla can
    // be deleted further down, so the "default-" prefix does not decide it.
    EXPECT_EQ(refused("delete_modpack", {{"id", "default-sodium"}}), "Default modpacks cannot be deleted");
    EXPECT_EQ(refused("delete_modpack", {{"id", "default-vulcan"}}), "Default modpacks cannot be deleted");
    ok("delete_modpack", {{"id", id}});
    EXPECT_EQ(stored()["active_modpack_id"], "default-vulcan");
    // The fallback changes the active id but leaves the mark of an explicit selection set.
    EXPECT_EQ(stored()["modpack_explicitly_selected"], true);
    EXPECT_TRUE(stored_modpack(id).is_null());
    ok("delete_modpack", {{"id", "default-vanilla"}});
    EXPECT_TRUE(stored_modpack("default-vanilla").is_null());

    // Without a selected version the fallback is Sodium.
    fs::remove(game_dir() / "ruvo/settings.json");
    const std::string other = create("Other");
    ok("set_active_modpack", {{"id", other}});
    ok("delete_modpack", {{"id", other}});
    EXPECT_EQ(stored()["active_modpack_id"], "default-sodium");
}

TEST_F(ModpackCommandCalls, ASharedModpackComesInUnderAFreeNameAndBecomesActive) {
    // The payload leaves out loader and dependency_overrides, which must then default to fabric
    // and an empty object. Its first two mods point to local files, one by local_file and one by
    // its slug, and are dropped; "LOCAL:z" stays because the prefix is matched with case.
    const Json payload = {{"base", "sodium"},
                          {"performance_enabled", true},
                          {"mods", Json::array({{{"slug", "a"}, {"title", "A"}, {"local_file", "x.jar"}},
                                                {{"slug", "local:y.jar"}, {"title", "Y"}},
                                                {{"slug", "sodium"}, {"title", "Sodium"}},
                                                {{"slug", "LOCAL:z"}, {"title", "Z"}}})},
                          {"icon_url", "https://cdn.modrinth.com/x.png"}};
    const Json first = ok("import_shared_modpack", {{"name", " Pack "}, {"modpack", payload}});
    EXPECT_EQ(first["name"], "Pack");
    EXPECT_EQ(first["base"], "sodium");
    EXPECT_EQ(first["loader"], "fabric");
    EXPECT_EQ(first["dependency_overrides"], Json::object());
    // The icon is dropped on import even though it is on the Modrinth CDN.
    EXPECT_TRUE(first["icon_url"].is_null());
    ASSERT_EQ(first["mods"].size(), 2u);
    EXPECT_EQ(first["mods"][0]["slug"], "sodium");
    EXPECT_EQ(first["mods"][1]["slug"], "LOCAL:z");
    EXPECT_EQ(stored()["active_modpack_id"], first["id"]);
    EXPECT_EQ(stored()["modpack_explicitly_selected"], true);

    EXPECT_EQ(ok("import_shared_modpack", {{"name", "Pack"}, {"modpack", payload}})["name"], "Pack 2");
    EXPECT_EQ(ok("import_shared_modpack", {{"name", "Pack"}, {"modpack", payload}})["name"], "Pack 3");
    // Blank names get the stock name, and it is not numbered when taken, so here two modpacks
    // share a name and only their ids tell them apart.
    const Json blank1 = ok("import_shared_modpack", {{"name", ""}, {"modpack", payload}});
    const Json blank2 = ok("import_shared_modpack", {{"name", "  "}, {"modpack", payload}});
    EXPECT_EQ(blank1["name"], "Shared Modpack");
    EXPECT_EQ(blank2["name"], "Shared Modpack");
    EXPECT_NE(blank1["id"], blank2["id"]);  // even within one millisecond

    const std::string forty(40, 'p');
    std::string umlauts;
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xB6";
    EXPECT_EQ(ok("import_shared_modpack", {{"name", forty}, {"modpack", payload}})["name"], forty);
    EXPECT_EQ(ok("import_shared_modpack", {{"name", umlauts}, {"modpack", payload}})["name"], umlauts);
    const std::string before = test::TempDir::read(store_file());
    // The name is taken, and the numbered form would be 40 characters plus " 2", which is 42. The
    // import is refused rather than shortened, and the store must not change.
    EXPECT_EQ(refused("import_shared_modpack", {{"name", forty}, {"modpack", payload}}),
              "Name is too long (max. 40 characters)");
    EXPECT_EQ(test::TempDir::read(store_file()), before);

    Json loaded = payload;
    loaded["loader"] = "neoforge";
    loaded["dependency_overrides"] = {{"k", "v"}};
    const Json neo = ok("import_shared_modpack", {{"name", "Neo"}, {"modpack", loaded}});
    EXPECT_EQ(neo["loader"], "neoforge");
    EXPECT_EQ(neo["dependency_overrides"], (Json{{"k", "v"}}));
    // Unlike loader and dependency_overrides, base has no default. Only the mention of the key is
    // checked, not the whole error text.
    loaded.erase("base");
    EXPECT_NE(refused("import_shared_modpack", {{"name", "Bad"}, {"modpack", loaded}}).find("base"), std::string::npos);
}

TEST_F(ModpackCommandCalls, TheImplicitDefaultAndTheInstallFolder) {
    // Nothing has been selected explicitly in this fresh home, so the version may choose the
    // active modpack, and the choice is stored.
    EXPECT_EQ(ok("sync_implicit_default_modpack", {{"mcVersion", "1.20.4"}})["active_modpack_id"], "default-sodium");
    EXPECT_EQ(stored()["active_modpack_id"], "default-sodium");
    const Json modpack = stored_modpack("default-vulcan");
    const Json folder = ok("get_modpack_folder", {{"modpack", modpack}, {"mcVersion", "1.21.1"}});
    // The folder name joins the modpack's name, "performance" because that setting is on, and the
    // version with its dots turned into hyphens: 1.21.1 becomes 1-21-1.
    EXPECT_EQ(folder, (game_dir() / "cloud-mods" / "vulcan-performance-1-21-1").string());
    EXPECT_TRUE(fs::is_directory(folder.get<std::string>()));
    // Asking again when the folder already exists must give the same path.
    EXPECT_EQ(ok("get_modpack_folder", {{"modpack", modpack}, {"mcVersion", "1.21.1"}}), folder);
}

TEST_F(ModpackCommandCalls, ClearingTheCacheEmptiesEveryInstallFolderOfTheVersionsCaches) {
    temp.write(".minecraft/cloud-mods/vulcan-performance-1-21-1/a.jar", "a");
    // This folder belongs to another modpack and another version, yet it must go too.
    temp.write(".minecraft/cloud-mods/other-1-20-1/b.jar", "b");
    ok("list_modpacks");
    const Json modpack = stored_modpack("default-vulcan");
    // run() is used because the output holds an event line after the answer, which ok() could not
    // parse as one JSON text.
    const auto cleared = run({"clear_modpack_cache", Json{{"modpack", modpack}, {"mcVersion", "1.21.1"}}.dump()});
    EXPECT_EQ(cleared.code, 0) << cleared.out;
    EXPECT_EQ(cleared.out, "null\nevent launch-caches:cleared null\n");
    EXPECT_TRUE(test::names_in(game_dir() / "cloud-mods").empty());

    EXPECT_EQ(refused("clear_modpack_cache", {{"modpack", modpack}, {"mcVersion", " "}}),
              "No Minecraft version selected.");
}

}  // namespace
}  // namespace ruvo::mods

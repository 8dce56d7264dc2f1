// Repairing one version in a test home, in process: which ids are valid, which versions depend
// on it, which mod installations are its own, the asset check and the shader caches.

#include "versions/upkeep/version_repair.hpp"

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "upkeep_test_support.hpp"
#include "versions/upkeep/asset_check.hpp"
#include "versions/upkeep/game_files_guard.hpp"
#include "versions/upkeep/shader_caches.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;

// The digest is dereferenced without a check, so this rests on digest_hex accepting the name
// "sha1".
std::string sha1_of(std::string_view bytes) { return *core::digest_hex(bytes, "sha1"); }

// The tests lay out versions, asset objects and indexes as plain files in a temporary home, run
// the real repair on them, and then compare the reported labels with what is left on disk.
class VersionRepairTest : public upkeep_testing::UpkeepHome {
protected:
    // Each call makes a version folder and a natives folder, which is why a removed version shows
    // up twice in the `cleared` lists below. Passing `{}` gives a JSON null, so the record file
    // then holds the text null rather than an object, and the repair has to cope with that.
    void install_version(std::string_view id, const nlohmann::json& record) const {
        const std::string name(id);
        temp.write("appdata/versions/" + name + "/" + name + ".json", record.dump());
        temp.write("appdata/versions/" + name + "/" + name + ".jar", "jar");
        temp.write("appdata/natives/" + name + "/liblwjgl.so", "so");
    }

    // The object as the asset index names it; `content` need not match the hash.
    fs::path put_object(std::string_view hash, std::string_view content) const {
        // Objects are filed under the first two characters of their hash, so "ab12..." goes to
        // objects/ab/ab12.... The spelling is kept as given, so a hash in capitals also gets a
        // folder in capitals.
        const std::string h(hash);
        return temp.write("appdata/assets/objects/" + h.substr(0, 2) + "/" + h, content);
    }

    void write_index(std::string_view id, const nlohmann::json& objects) const {
        temp.write("appdata/assets/indexes/" + std::string(id) + ".json", nlohmann::json{{"objects", objects}}.dump());
    }

    // Runs against the fixture's `app`, so the events it sends can be read from there afterwards.
    // Shader caches stay out of it unless a test asks for them.
    Result<CacheClearResult> repair(std::string_view id, bool shaders = false, RepairOptions options = {}) {
        return reinstall_version_files(app, id, shaders, options);
    }
};

TEST_F(VersionRepairTest, ValidVersionIds) {
    struct Case {
        std::string id;
        bool valid;
    };
    // The length limit sits between 80 and 81 characters. The check does not trim: "1.20.1 " is
    // invalid here, although a repair given blanks around the id succeeds further down. The bytes
    // c3 a9 are one accented letter in UTF-8, which shows that letters outside ASCII are refused.
    for (const Case& c : {
             Case{"1.20.1", true},
             Case{"fabric-loader-0.15.0-1.20.1", true},
             Case{"1.7.10_pre+x", true},
             Case{std::string(80, 'a'), true},
             Case{std::string(81, 'a'), false},
             Case{"", false},
             Case{"1.20/1", false},
             Case{"1.20.1 ", false},
             Case{"1.20.\xc3\xa9", false},
             Case{"..", false},
             Case{"1.20.", false},  // a trailing dot is no safe file name
         }) {
        EXPECT_EQ(is_valid_version_id(c.id), c.valid) << c.id;
    }
}

TEST_F(VersionRepairTest, AnInvalidIdIsRefusedBeforeTheGameIsLookedAt) {
    install_version("1.20.1", {});
    // Lives until the end of the test, so both the invalid ids and the valid one are tried while
    // the game counts as running.
    const upkeep_testing::GameRunning running;
    for (const std::string& id : std::vector<std::string>{"", " ", std::string(81, 'a'), "1.20/1", "1.20.\xc3\xa9"}) {
        // With the game running as well, two refusals are possible; getting the id's error shows
        // that the id is checked first.
        const auto repaired = repair(id);
        ASSERT_FALSE(repaired) << id;
        EXPECT_EQ(repaired.error(), invalid_version_text);
    }
    // A valid id gets past the first check and is stopped by the running game, before anything is
    // deleted.
    EXPECT_EQ(repair("1.20.1").error(), game_running_text);
    EXPECT_TRUE(exists(app_data() / "versions" / "1.20.1" / "1.20.1.jar"));
}

TEST_F(VersionRepairTest, DependentsByNameOrByInheritsFrom) {
    install_version("1.20.1", {});
    install_version("1.20.1-forge-47.2.0", {});
    install_version("fabric-loader-0.15.0-1.20.1", {{"inheritsFrom", "1.20.1"}});
    // These two share the leading characters "1.20.1" with the version, but the next one is "0"
    // and not "-". A plain prefix comparison would wrongly delete them along with 1.20.1.
    install_version("1.20.10", {});
    install_version("1.20.10-forge-1", {});
    // The trailing blank is deliberate: inheritsFrom has to equal the id exactly and is not
    // trimmed, unlike the id handed to a repair.
    install_version("other-loader", {{"inheritsFrom", "1.20.1 "}});
    // A record that cannot be parsed names no parent, so the version is left alone instead of
    // raising an error.
    temp.write("appdata/versions/broken/broken.json", "{not json");
    const fs::path versions = app_data() / "versions";
    struct Case {
        const char* name;
        bool dependent;
    };
    // A version is not its own dependent. The last name starts with the right prefix but contains
    // a blank, and is expected not to count either.
    for (const Case& c : {Case{"1.20.1-forge-47.2.0", true}, Case{"fabric-loader-0.15.0-1.20.1", true},
                          Case{"1.20.1", false}, Case{"1.20.10", false}, Case{"1.20.10-forge-1", false},
                          Case{"other-loader", false}, Case{"broken", false}, Case{"missing", false},
                          Case{"1.20.1-forge bad", false}}) {
        EXPECT_EQ(is_dependent_version(versions, "1.20.1", c.name), c.dependent) << c.name;
    }
}

TEST_F(VersionRepairTest, RemovesTheDependentsFirstThenTheVersionAndItsCaches) {
    install_version("1.20.1", {{"assetIndex", {{"id", "5"}}}});
    install_version("1.20.1-forge-47.2.0", {});
    install_version("fabric-loader-0.15.0-1.20.1", {{"inheritsFrom", "1.20.1"}});
    install_version("1.20.10", {});
    // Of these folders only pack-1-20-1 belongs to the version: its name ends in the id with
    // dashes for dots. The spelling with dots and the longer 1-20-10 both have to survive.
    make_folder(game_dir() / "cloud-mods" / "pack-1-20-1");
    make_folder(game_dir() / "cloud-mods" / "pack-1.20.1");
    make_folder(game_dir() / "cloud-mods" / "pack-1-20-10");
    temp.write("game/cloud-mods/file-1-20-1", "a file, not an installation");
    make_folder(game_dir() / ".fabric");
    write_index("5", nlohmann::json::object());
    // A second index that the record does not name, to show that only the version's own index
    // goes.
    write_index("6", nlohmann::json::object());

    // The blanks around the id are dropped before it is used, as the labels below show.
    const auto repaired = repair("  1.20.1 ");
    ASSERT_TRUE(repaired) << repaired.error();
    // The labels follow the order of work: dependents sorted by name, each with its natives, then
    // the version itself, then mods, Fabric cache and asset index. The index goes after the
    // version folder that holds the record naming it, so its id "5" has to be read before that
    // folder is deleted.
    EXPECT_EQ(repaired->cleared, (std::vector<std::string>{
                                     "Loader files (1.20.1-forge-47.2.0)",
                                     "Natives (1.20.1-forge-47.2.0)",
                                     "Loader files (fabric-loader-0.15.0-1.20.1)",
                                     "Natives (fabric-loader-0.15.0-1.20.1)",
                                     "Game files (1.20.1)",
                                     "Natives (1.20.1)",
                                     "Installed mods (pack-1-20-1)",
                                     "Fabric cache",
                                     "Asset index (5)",
                                 }));
    EXPECT_EQ(test::names_in(app_data() / "versions"), std::vector<std::string>{"1.20.10"});
    EXPECT_EQ(test::names_in(app_data() / "natives"), std::vector<std::string>{"1.20.10"});
    EXPECT_EQ(test::names_in(game_dir() / "cloud-mods"),
              (std::vector<std::string>{"file-1-20-1", "pack-1-20-10", "pack-1.20.1"}));
    EXPECT_EQ(test::names_in(app_data() / "assets" / "indexes"), std::vector<std::string>{"6.json"});
    // One event covers the whole repair, however many folders were removed.
    EXPECT_EQ(app.event_names(), std::vector<std::string>{"launch-caches:cleared"});
}

TEST_F(VersionRepairTest, AVersionNeverInstalledStillRepairsWhatMatches) {
    make_folder(game_dir() / "cloud-mods" / "pack-1-21");
    // The index carries the version's own name, yet it stays: without a version record nothing
    // says which index is in use, and the repair does not infer it from the id.
    write_index("1.21", nlohmann::json::object());
    const auto repaired = repair("1.21");
    ASSERT_TRUE(repaired) << repaired.error();
    EXPECT_EQ(*repaired, (CacheClearResult{{"Installed mods (pack-1-21)"}, 0, 0}));
    EXPECT_TRUE(exists(app_data() / "assets" / "indexes" / "1.21.json"));
}

TEST_F(VersionRepairTest, AnIndexIdThatIsNoValidIdIsNotUsed) {
    // Three unusable shapes: an id that would climb out of the indexes folder, a number where a
    // string belongs, and an assetIndex that is a string instead of an object. The repair still
    // succeeds and simply leaves out the index step.
    for (const nlohmann::json& index : {nlohmann::json{{"id", "../../x"}}, nlohmann::json{{"id", 5}},
                                        nlohmann::json("5")}) {
        // Installed anew in each round, because the repair of the round before has deleted it.
        install_version("1.20.1", {{"assetIndex", index}});
        const auto repaired = repair("1.20.1");
        ASSERT_TRUE(repaired) << repaired.error();
        EXPECT_EQ(repaired->cleared, (std::vector<std::string>{"Game files (1.20.1)", "Natives (1.20.1)"}))
            << index.dump();
    }
}

TEST_F(VersionRepairTest, AFailedRemovalEndsTheRepairWithoutTheEvent) {
    install_version("1.20.1", {{"assetIndex", {{"id", "5"}}}});
    make_folder(game_dir() / ".fabric");
    write_index("5", nlohmann::json::object());
    const fs::path natives = app_data() / "natives" / "1.20.1";
    // The hook takes the place of the real deletion: it reports the natives folder as busy and
    // removes any other folder for real. With a single attempt allowed, the first failure is
    // final.
    RepairOptions options;
    options.removal = {
        .folder_attempts = 1,
        .remove_tree =
            [&](const fs::path& folder) {
                if (folder == natives) return std::make_error_code(std::errc::device_or_resource_busy);
                std::error_code ec;
                fs::remove_all(folder, ec);
                return ec;
            },
    };
    const auto repaired = repair("1.20.1", false, options);
    ASSERT_FALSE(repaired);
    // The wording and the number 16 are those of EBUSY on Linux, so this expectation is tied to
    // that platform.
    EXPECT_EQ(repaired.error(),
              "Could not delete cache folder (" + natives.string() + "): Device or resource busy (os error 16)");
    // Nothing is rolled back. The version folder went before the natives failed, while the Fabric
    // cache and the asset index come later in the order and were never reached.
    EXPECT_FALSE(exists(app_data() / "versions" / "1.20.1"));
    EXPECT_TRUE(exists(game_dir() / ".fabric"));
    EXPECT_TRUE(exists(app_data() / "assets" / "indexes" / "5.json"));
    EXPECT_TRUE(app.event_names().empty());
}

TEST_F(VersionRepairTest, BrokenAssetObjectsGoOnceEach) {
    const std::string good = sha1_of("good");
    const std::string broken = sha1_of("broken");
    const std::string upper = sha1_of("upper");
    std::string upper_hash = upper;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& ch : upper_hash) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string in_folder = sha1_of("folder");
    const std::string linked = sha1_of("linked");
    const fs::path good_object = put_object(good, "good");
    // The content does not hash to the file's name, which is what makes an object broken.
    const fs::path broken_object = put_object(broken, "damaged");
    const fs::path upper_object = put_object(upper_hash, "upper");
    // A folder stands where the object file should be.
    fs::create_directories(app_data() / "assets" / "objects" / in_folder.substr(0, 2) / in_folder);
    temp.write("elsewhere.bin", "not the linked content");
    fs::create_directories(app_data() / "assets" / "objects" / linked.substr(0, 2));
    // The link's target has the wrong content too, so following the link would make the object
    // look broken.
    fs::create_symlink(temp / "elsewhere.bin", app_data() / "assets" / "objects" / linked.substr(0, 2) / linked);
    // One digit short of the 40 that a SHA-1 has. Like the non-hex name below, its content would
    // fail a comparison, so the file's survival shows that the index entry was skipped before any
    // hashing.
    const std::string short_hash = broken.substr(0, 39);
    put_object(short_hash, "damaged");
    std::string not_hex = broken;
    not_hex[0] = 'g';
    put_object(not_hex, "damaged");

    // Two names share the broken hash, as an index may list one object several times.
    write_index("5", {
                         {"a/good.png", {{"hash", good}}},
                         {"b/broken.png", {{"hash", broken}}},
                         {"c/same-broken.png", {{"hash", broken}}},
                         {"d/upper.png", {{"hash", upper_hash}}},
                         {"e/folder.png", {{"hash", in_folder}}},
                         {"f/linked.png", {{"hash", linked}}},
                         {"g/short.png", {{"hash", short_hash}}},
                         {"h/not-hex.png", {{"hash", not_hex}}},
                         {"i/missing.png", {{"hash", sha1_of("missing")}}},
                         {"j/no-hash.png", {{"size", 4}}},
                         {"k/number.png", {{"hash", 5}}},
                     });
    // Only the one damaged file is counted, and once despite its two names. The missing object
    // adds nothing, since there is no file to remove.
    EXPECT_EQ(check_asset_objects(app_data() / "assets", "5"), 1u);
    EXPECT_FALSE(exists(broken_object));
    EXPECT_TRUE(exists(good_object));
    EXPECT_TRUE(exists(upper_object));  // digests match whatever the letter case
    EXPECT_TRUE(exists(app_data() / "assets" / "objects" / linked.substr(0, 2) / linked));
    EXPECT_TRUE(exists(app_data() / "assets" / "objects" / short_hash.substr(0, 2) / short_hash));
    EXPECT_TRUE(exists(app_data() / "assets" / "objects" / not_hex.substr(0, 2) / not_hex));
    EXPECT_EQ(test::TempDir::read(temp / "elsewhere.bin"), "not the linked content");
}

TEST_F(VersionRepairTest, AnUnreadableIndexChecksNothing) {
    const std::string broken = sha1_of("broken");
    const fs::path object = put_object(broken, "damaged");
    // Text that is no JSON, `objects` as an array, no `objects` at all, and an array at the top.
    // The damaged object lies in the store throughout, so a check that scanned the folder instead
    // of the index would report 1.
    for (const char* text : {"{not json", R"({"objects":[]})", R"({"other":{}})", "[]"}) {
        temp.write("appdata/assets/indexes/5.json", text);
        EXPECT_EQ(check_asset_objects(app_data() / "assets", "5"), 0u) << text;
    }
    // No index file exists for this id, which also counts as nothing to check.
    EXPECT_EQ(check_asset_objects(app_data() / "assets", "6"), 0u);
    EXPECT_TRUE(exists(object));
}

TEST_F(VersionRepairTest, ShaderCachesAreEmptiedOnlyWhenAsked) {
    install_version("1.20.1", {});
    const fs::path caches = temp / "cache";
    // Two entries in one cache folder: the count further down is 1, because it counts emptied
    // folders and not the entries removed.
    temp.write("cache/nvidia/GLCache/a/blob", "x");
    temp.write("cache/nvidia/GLCache/b", "x");
    fs::create_directories(caches / "mesa_shader_cache");  // empty: nothing removed, not counted
    RepairOptions options;
    options.shader_cache_folders = {caches / "mesa_shader_cache", caches / "nvidia" / "GLCache", caches / "absent"};

    const auto without = repair("1.20.1", false, options);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->shader_caches, 0u);
    EXPECT_TRUE(exists(caches / "nvidia" / "GLCache" / "b"));

    // The first repair has already removed the version, so this one also shows that the shader
    // step runs when no game files are left.
    const auto with = repair("1.20.1", true, options);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->shader_caches, 1u);
    EXPECT_TRUE(test::names_in(caches / "nvidia" / "GLCache").empty());
    EXPECT_TRUE(fs::is_directory(caches / "mesa_shader_cache"));
}

TEST_F(VersionRepairTest, ALinkedShaderCacheIsNotEntered) {
    temp.write("precious/keep.txt", "x");
    fs::create_directories(temp / "cache" / "nvidia");
    // Here the cache folder itself is a link. It is neither emptied nor counted, so
    // precious/keep.txt stays.
    fs::create_directory_symlink(temp / "precious", temp / "cache" / "nvidia" / "GLCache");
    temp.write("cache/mesa_shader_cache/index", "x");
    temp.write("elsewhere/keep.txt", "x");
    // Here the link lies inside a real cache folder. The link is removed with the other entries,
    // but what it points to is not touched.
    fs::create_directory_symlink(temp / "elsewhere", temp / "cache" / "mesa_shader_cache" / "linked");

    EXPECT_EQ(clear_gpu_shader_caches({temp / "cache" / "mesa_shader_cache", temp / "cache" / "nvidia" / "GLCache"}),
              1u);
    EXPECT_TRUE(test::names_in(temp / "cache" / "mesa_shader_cache").empty());
    EXPECT_TRUE(exists(temp / "precious" / "keep.txt"));
    EXPECT_TRUE(exists(temp / "elsewhere" / "keep.txt"));
}

TEST(GpuShaderCacheFolders, FollowTheXdgCacheFolderAndHome) {
    struct Case {
        const char* xdg_cache;
        const char* home;
        std::vector<fs::path> expected;
    };
    // The last folder hangs on HOME even when XDG_CACHE_HOME is set; the other three move between
    // the XDG folder and HOME's .cache. With neither variable given the list is empty.
    const Case cases[] = {
        {"/x/cache", "/h",
         {"/x/cache/mesa_shader_cache", "/x/cache/mesa_shader_cache_db", "/x/cache/nvidia/GLCache", "/h/.nv/GLCache"}},
        {nullptr, "/h",
         {"/h/.cache/mesa_shader_cache", "/h/.cache/mesa_shader_cache_db", "/h/.cache/nvidia/GLCache",
          "/h/.nv/GLCache"}},
        // A relative XDG folder is ignored, as the XDG rules ask.
        {"relative", "/h",
         {"/h/.cache/mesa_shader_cache", "/h/.cache/mesa_shader_cache_db", "/h/.cache/nvidia/GLCache",
          "/h/.nv/GLCache"}},
        {nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        test::ScopedEnvSet env{{"XDG_CACHE_HOME", c.xdg_cache}, {"HOME", c.home}};
        EXPECT_EQ(gpu_shader_cache_folders(), c.expected) << (c.xdg_cache ? c.xdg_cache : "-");
    }
}

}  // namespace
}  // namespace ruvo::versions

// The cache and repair commands through ruvo-call: the real dispatcher in a child process whose
// home, app data folder and game directory are the test's folder.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;

class UpkeepCalls : public test::TempDirTest {
protected:
    // Runs one command in a child process and returns its exit code and output. Each call also
    // demands an empty error stream, so failures have to be reported on standard output.
    tools::call_child::RuvoCallOutcome call(std::vector<std::string> args) {
        // The shader caches of this home only, never the user's own.
        auto outcome = tools::call_child::run_ruvo_call(temp.path(), std::move(args),
                                                        {{"XDG_CACHE_HOME", (temp / ".cache").string()}});
        EXPECT_EQ(outcome.err, "");
        return outcome;
    }

    fs::path app_data() const { return temp / "RUVO"; }
    fs::path game_dir() const { return temp / ".minecraft"; }

    // Makes a cache folder that is not empty, by writing one small file into it.
    void fill(std::string_view relative) const { temp.write(std::string(relative) + "/content.bin", "bytes"); }

    static std::string sha1_of(std::string_view bytes) { return *core::digest_hex(bytes, "sha1"); }
};

// Clearing nothing is still a success and still sends the event. The output is the JSON answer on
// one line, followed by one line for each event.
TEST_F(UpkeepCalls, AnEmptyHomeClearsNothingAndLeavesAnEmptyModCache) {
    const auto outcome = call({"clear_launch_caches", R"({"versionId":"1.20.1"})"});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, "{\"cleared\":[]}\nevent launch-caches:cleared null\n");
    // The mod cache folder did not exist before; the wipe creates it but does not list it as
    // cleared.
    ASSERT_TRUE(fs::is_directory(game_dir() / "cloud-mods"));
    EXPECT_TRUE(test::names_in(game_dir() / "cloud-mods").empty());
}

TEST_F(UpkeepCalls, EveryLaunchCacheGoesInOrderAndTheGamesOwnFilesStay) {
    // The command below passes no version, so 1.20.1 has to come from these settings.
    temp.write(".minecraft/ruvo/settings.json", R"({"ram_gb":4,"selected_version":"1.20.1"})");
    fill(".minecraft/cloud-mods/pack-1-20-1");
    fill("RUVO/ruvoui-cache");
    // An entry that is a plain file is removed and reported like a folder.
    temp.write("RUVO/mods", "a plain file where a folder was expected");
    fill("RUVO/clipboard-local-mods");
    fill(".minecraft/.fabric");
    fill("RUVO/natives/1.20.1");
    fill("RUVO/natives/1.19.4");
    temp.write("RUVO/natives/readme.txt", "stays");
    fill("RUVO/versions/1.20.1");
    fill("RUVO/versions/1.19.4");
    fill("shared/libraries");
    // Libraries are reached through a link to a folder outside the app data. The wipe must delete
    // the link and not follow it.
    fs::create_directory_symlink(temp / "shared" / "libraries", app_data() / "libraries");
    fill("RUVO/loaders");
    fill("RUVO/assets");
    fill("RUVO/runtime");
    fill(".minecraft/saves/World");
    fill(".minecraft/mods");

    const auto outcome = call({"clear_launch_caches", "{}"});
    EXPECT_EQ(outcome.code, 0);
    // The order of this list is the order of the wipe. Natives go for every version, sorted by
    // name although 1.20.1 was made first, while only the selected version folder goes. The raw
    // strings use the delimiter j because the text itself contains a bracket followed by a quote.
    EXPECT_EQ(outcome.out, R"j({"cleared":["Mod installation cache (cloud-mods)","RuvoUI version cache",)j"
                           R"j("Legacy mods folder","Clipboard mod staging","Fabric game cache",)j"
                           R"j("Natives cache (1.19.4)","Natives cache (1.20.1)","Version cache (1.20.1)",)j"
                           R"j("Downloaded libraries (Minecraft + Fabric)","Forge/NeoForge installers",)j"
                           R"j("Downloaded assets","Java runtime cache"]})j"
                           "\nevent launch-caches:cleared null\n");
    EXPECT_TRUE(test::names_in(game_dir() / "cloud-mods").empty());
    // Only folders inside natives are caches; a loose file there stays.
    EXPECT_EQ(test::names_in(app_data() / "natives"), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(test::names_in(app_data() / "versions"), std::vector<std::string>{"1.19.4"});
    // symlink_status looks at the link itself. A plain exists would follow it and could miss a
    // leftover link that points nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(app_data() / "libraries")));
    EXPECT_EQ(test::TempDir::read(temp / "shared" / "libraries" / "content.bin"), "bytes");
    EXPECT_TRUE(fs::exists(game_dir() / "saves" / "World" / "content.bin"));
    EXPECT_TRUE(fs::exists(game_dir() / "mods" / "content.bin"));
    EXPECT_TRUE(fs::exists(game_dir() / "ruvo" / "settings.json"));
}

TEST_F(UpkeepCalls, NativesOfOneVersionAnswerNullAndAMissingOneIsAnError) {
    fill("RUVO/natives/1.20.1");
    const auto cleared = call({"clear_natives_cache", R"({"versionId":" 1.20.1 "})"});
    EXPECT_EQ(cleared.code, 0);
    // Success answers null and no event line follows, unlike the wipe of all launch caches.
    EXPECT_EQ(cleared.out, "null\n");
    EXPECT_FALSE(fs::exists(app_data() / "natives" / "1.20.1"));

    // The folder went with the first call, so the same request now exits with 1 and prints its
    // error text where the answer would be.
    const auto missing = call({"clear_natives_cache", R"({"versionId":"1.20.1"})"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "No natives cache found for version '1.20.1' at " +
                               (app_data() / "natives" / "1.20.1").string() + "\n");
}

// Repairing a version also removes the loader versions built on it, then its game files, natives,
// mods and asset index. Objects named by that index are checked against their hashes, and only the
// damaged ones are deleted.
TEST_F(UpkeepCalls, ARepairTakesTheDependentsAndCountsASharedBrokenObjectOnce) {
    // The asset index id 5 leads from this record to indexes/5.json, and from there to the objects
    // to check.
    temp.write("RUVO/versions/1.20.1/1.20.1.json", R"({"id":"1.20.1","assetIndex":{"id":"5"}})");
    fill("RUVO/natives/1.20.1");
    // An empty record names no parent, so this folder can only be recognised by its name.
    temp.write("RUVO/versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", "{}");
    temp.write("RUVO/versions/fabric-loader-0.15.0-1.20.1/fabric-loader-0.15.0-1.20.1.json",
               R"({"inheritsFrom":"1.20.1"})");
    fill("RUVO/natives/fabric-loader-0.15.0-1.20.1");
    // This id begins with the same characters as 1.20.1 but is another version, so a plain prefix
    // match would delete too much.
    temp.write("RUVO/versions/1.20.10/1.20.10.json", "{}");
    fill(".minecraft/cloud-mods/pack-1-20-1");
    // Installed mods are matched with the dots of the id written as dashes, so pack-1-20-1 goes
    // and this folder stays.
    fill(".minecraft/cloud-mods/pack-1.20.1");

    const std::string good = sha1_of("good"), broken = sha1_of("broken");
    temp.write("RUVO/assets/objects/" + good.substr(0, 2) + "/" + good, "good");
    // The file is stored under the hash of "broken" but holds "damaged", so its content does not
    // fit its name. The folder above it is the first two digits of the hash.
    temp.write("RUVO/assets/objects/" + broken.substr(0, 2) + "/" + broken, "damaged");
    temp.write("RUVO/assets/indexes/5.json", R"({"objects":{"a.png":{"hash":")" + good + R"("},)" +
                                                 R"("b.png":{"hash":")" + broken + R"("},)" +
                                                 R"("c.png":{"hash":")" + broken + R"("}}})");
    fill(".cache/nvidia/GLCache/blobs");
    // This cache exists but is empty, so it does not count, and shader_caches is 1 for the filled
    // one alone.
    fs::create_directories(temp / ".cache" / "mesa_shader_cache");

    const auto outcome = call({"reinstall_version", R"({"versionId":"1.20.1","clearShaderCaches":true})"});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, R"j({"cleared":["Loader files (1.20.1-forge-47.2.0)","Loader files (fabric-loader-0.15.0-1.20.1)",)j"
                           R"j("Natives (fabric-loader-0.15.0-1.20.1)","Game files (1.20.1)","Natives (1.20.1)",)j"
                           R"j("Installed mods (pack-1-20-1)","Asset index (5)"],"broken_assets":1,"shader_caches":1})j"
                           "\nevent launch-caches:cleared null\n");
    EXPECT_EQ(test::names_in(app_data() / "versions"), std::vector<std::string>{"1.20.10"});
    EXPECT_TRUE(fs::exists(app_data() / "assets" / "objects" / good.substr(0, 2) / good));
    EXPECT_FALSE(fs::exists(app_data() / "assets" / "objects" / broken.substr(0, 2) / broken));
    EXPECT_EQ(test::names_in(game_dir() / "cloud-mods"), std::vector<std::string>{"pack-1.20.1"});
    // Shader caches are emptied and their top folder is kept.
    EXPECT_TRUE(fs::is_directory(temp / ".cache" / "nvidia" / "GLCache"));
    EXPECT_TRUE(test::names_in(temp / ".cache" / "nvidia" / "GLCache").empty());
}

TEST_F(UpkeepCalls, ARepairOfAnInvalidIdIsRefused) {
    // An id that would lead out of the versions folder is refused with one error line and no
    // event.
    const auto outcome = call({"reinstall_version", R"({"versionId":"../x","clearShaderCaches":false})"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.out, "Invalid Minecraft version.\n");
}

}  // namespace
}  // namespace ruvo::versions

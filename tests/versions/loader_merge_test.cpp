/*
 * Checks how a loader's version JSON is folded into the details of a game version.
 * merge_loader_version changes the game's details in place and also returns the loader's own JVM
 * arguments. One test merges the published records of 1.20.1 and a Forge build; the others build
 * tiny records by hand, so that the replacement of libraries, the derived Maven paths and the
 * treatment of arguments each show alone.
 */
#include "versions/files/loader_merge.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launch/basics/version_order.hpp"
#include "published_fixtures.hpp"

namespace ruvo::versions {
namespace {

using ruvo::test::read_published_fixture;

VersionDetails vanilla_1201() {
    auto details = read_version_details(read_published_fixture("mojang/versions/1.20.1.json"));
    EXPECT_TRUE(details) << details.error();
    return details.value_or(VersionDetails{});
}

LoaderVersionJson forge_47_2_0() {
    auto loader = read_loader_version_json(read_published_fixture("forge/version_manifests/1.20.1-47.2.0.json"));
    EXPECT_TRUE(loader) << loader.error();
    return loader.value_or(LoaderVersionJson{});
}

TEST(MergeLoaderVersion, ForgeOver1201PutsTheLoadersLibrariesFirst) {
    auto version = vanilla_1201();
    const auto loader = forge_47_2_0();
    // Both sizes are taken before the merge, which extends these same lists in place.
    const auto vanilla_jvm = version.arguments->jvm.size();
    const auto vanilla_game = version.arguments->game.size();

    const auto loader_jvm = merge_loader_version(version, loader);

    EXPECT_EQ(version.id, loader.id);
    EXPECT_EQ(version.main_class, loader.main_class);
    // Guards the indexing in the loop below, which walks the merged list by the loader's length.
    ASSERT_GE(version.libraries.size(), loader.libraries.size());
    for (std::size_t i = 0; i < loader.libraries.size(); ++i) {
        EXPECT_EQ(version.libraries[i].name, loader.libraries[i].name) << i;
    }
    // Every game library left has an identity no loader library has.
    for (auto game = version.libraries.begin() + static_cast<std::ptrdiff_t>(loader.libraries.size());
         game != version.libraries.end(); ++game) {
        // Identities are compared instead of full names, because a game library must also give way
        // to another version of the same library.
        const auto key = launch::library_identity_key(game->name);
        EXPECT_TRUE(std::ranges::none_of(loader.libraries, [&](const Library& l) {
            return launch::library_identity_key(l.name) == key;
        })) << game->name;
    }
    // The loader's JVM arguments are returned by themselves and are appended to the merged list as
    // well, as the next check shows.
    EXPECT_EQ(loader_jvm, loader.arguments->jvm);
    EXPECT_EQ(version.arguments->jvm.size(), vanilla_jvm + loader.arguments->jvm.size());
    EXPECT_EQ(version.arguments->game.size(), vanilla_game + loader.arguments->game.size());
    // The loader's arguments come after the game's, so its last one ends the list.
    EXPECT_EQ(version.arguments->game.back(), loader.arguments->game.back());
}

Library loader_test_library(std::string name) { return Library{.name = std::move(name)}; }

// The identity of a library leaves out the version but keeps the classifier. The loader wins even
// with an older version, so asm 9.5 replaces 9.9 and lwjgl 3.3.0 replaces 3.3.1, while the lwjgl
// entry with natives-linux is a different library and stays, behind the loader's own.
TEST(MergeLoaderVersion, LoaderLibraryReplacesWhateverItsVersion) {
    VersionDetails version;
    version.libraries = {loader_test_library("org.ow2.asm:asm:9.9"), loader_test_library("org.lwjgl:lwjgl:3.3.1"),
                         loader_test_library("org.lwjgl:lwjgl:3.3.1:natives-linux")};
    LoaderVersionJson loader{.id = "forge", .main_class = "cpw.Main"};
    loader.libraries = {loader_test_library("org.ow2.asm:asm:9.5"), loader_test_library("org.lwjgl:lwjgl:3.3.0")};

    merge_loader_version(version, loader);

    std::vector<std::string> names;
    for (const auto& library : version.libraries) names.push_back(library.name);
    EXPECT_EQ(names, (std::vector<std::string>{"org.ow2.asm:asm:9.5", "org.lwjgl:lwjgl:3.3.0",
                                                "org.lwjgl:lwjgl:3.3.1:natives-linux"}));
}

// The path comes from the coordinate alone: dots in the group become folders, then follow
// artifact, version and the file name with the classifier at its end. No artifact is made for a
// name that is not a coordinate or for a library with a natives map.
TEST(MergeLoaderVersion, NameOnlyLibraryGetsItsMavenPathAndNoUrl) {
    VersionDetails version;
    LoaderVersionJson loader{.id = "l", .main_class = "M"};
    auto with_natives = loader_test_library("g:n:1");
    with_natives.natives = std::map<std::string, std::string>{{"linux", "natives-linux"}};
    loader.libraries = {loader_test_library("net.minecraftforge:forge:1.20.1-47.2.0:universal"),
                        loader_test_library("not a coordinate"), with_natives};

    merge_loader_version(version, loader);

    ASSERT_EQ(version.libraries.size(), 3u);
    // The expected value sets only the path, so equality also demands that the url and the other
    // fields keep their defaults.
    EXPECT_EQ(version.libraries[0].downloads.artifact,
              (LibraryArtifact{.path = "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-universal.jar"}));
    EXPECT_FALSE(version.libraries[1].downloads.artifact);  // no path to give
    EXPECT_FALSE(version.libraries[2].downloads.artifact);  // natives are the loader's own business
}

TEST(MergeLoaderVersion, ArgumentsAppendedTakenOrLeftAlone) {
    // Makes a list of one argument and serves for both kinds: the first list of Arguments holds
    // the game's, the second the JVM's.
    const auto game = [](const char* text) { return std::vector<nlohmann::ordered_json>{text}; };
    VersionDetails modern;
    modern.arguments = Arguments{game("--version"), game("-cp")};
    LoaderVersionJson without{.id = "l", .main_class = "M"};
    // A loader without arguments yields an empty result and leaves the game's lists as they were.
    EXPECT_TRUE(merge_loader_version(modern, without).empty());
    EXPECT_EQ(modern.arguments, (Arguments{game("--version"), game("-cp")}));

    VersionDetails old;
    // The old form keeps its game arguments in one string and has no lists, so the loader's lists
    // are taken over whole and the string stays.
    old.minecraft_arguments = "--username ${auth_player_name}";
    LoaderVersionJson with{.id = "l", .main_class = "M"};
    with.arguments = LoaderArguments{game("--launchTarget"), game("-DignoreList=x")};
    EXPECT_EQ(merge_loader_version(old, with), game("-DignoreList=x"));
    EXPECT_EQ(old.arguments, (Arguments{game("--launchTarget"), game("-DignoreList=x")}));
    EXPECT_EQ(old.minecraft_arguments, "--username ${auth_player_name}");

    // A string from the loader replaces the game's string and is not appended to it, so the user
    // name argument is gone afterwards.
    LoaderVersionJson legacy{.id = "l", .main_class = "M", .minecraft_arguments = "--tweakClass x"};
    merge_loader_version(old, legacy);
    EXPECT_EQ(old.minecraft_arguments, "--tweakClass x");
}

}  // namespace
}  // namespace ruvo::versions

// The game file stages of a launch, [1/7] to [6/7], against the loopback fake of the game's file
// hosts with the published 1.20.1 and 1.12.2 records, in a temporary app data folder.

#include "launch/game_file_stages.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "game_file_stages_fixture.hpp"
#include "launch_test_support.hpp"
#include "support/fake_game.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::launch {
namespace {

using namespace std::chrono_literals;
using testing::GameFileStagesTest;
using testing::Launch;
using testing::start_on_runtime;
using Json = nlohmann::ordered_json;

// Linear search by ==. The item type is left free, so a vector of strings can be searched with a
// literal and a vector of paths with a path.
template <class T, class U>
bool contains(const std::vector<T>& items, const U& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Gives the position of the first equal line, or lines.size() when there is none, so a caller has
// to compare the result with the size before it indexes with it.
std::size_t index_of(const std::vector<std::string>& lines, std::string_view line) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Files whose name holds ".part-": a download's temporary file.
std::vector<std::filesystem::path> part_files(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> found;
    // A launch that ended early may not have made the folder yet, and the directory iterator
    // throws on a missing root. No folder counts as no leftovers.
    if (!std::filesystem::exists(root)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Only the last part of the path is tested, so the marker in a parent folder's name does
        // not count for the files below it.
        if (entry.path().filename().string().find(".part-") != std::string::npos) found.push_back(entry.path());
    }
    return found;
}

TEST_F(GameFileStagesTest, ColdRunFetchesEveryFileOnceAndLogsEachStage) {
    // The launch starts with an empty app data folder, so each file has to come from the fake. The
    // checks then compare five views of the same run: its log, its context, the files on disk, the
    // fake's request journal and the progress events.
    auto cold = launch();
    ASSERT_EQ(cold.run(), Result<void>{});
    const auto& lines = cold.log;

    const Json manifest = mojang.manifest();
    const Json record = mojang.version_record("1.20.1");
    const std::string meta = mojang.origin(test::mojang_hosts::meta);
    // Values the fake can supply, such as the number of versions, the byte count of the record and
    // the client jar's sha1, are taken from it. The rest is fixed text for 1.20.1. This loop
    // checks presence only; the order of the stages is checked further down.
    for (const std::string& expected : std::vector<std::string>{
             "  GET " + meta + "/mc/game/version_manifest_v2.json",
             fmt::format("  {} versions in manifest", manifest["versions"].size()),
             "  Version-URL: " + meta + mojang.version_path("1.20.1"),
             fmt::format("  Saved: {} bytes", mojang.served(mojang.version_path("1.20.1")).size()),
             "  ID:          1.20.1",
             "  Type:        release",
             "  Main class:  net.minecraft.client.main.Main",
             "  Asset index: 5",
             "  Arg format:  new (1.13+)",
             "  Libraries:   88",
             "  Java needed: 17",
             "  Natives layout: flat (workdirs: none)",
             "  SHA1: " + record["downloads"]["client"]["sha1"].get<std::string>(),
             "  Download complete",
             "  OS='linux': 52 of 88 libraries active",
             "  [DL] JAR com.mojang:brigadier:1.1.8",
             "  [DL] NAT org.lwjgl:lwjgl:3.3.1:natives-linux",
             "  LWJGL native JARs on classpath (SharedLibraryLoader)",
             "  Total assets: 50",
             "  Present: 0",
             "  Missing: 50",
             "  Downloading 50 assets (0.0 MB, 24 parallel)",
         }) {
        EXPECT_TRUE(contains(lines, expected)) << expected;
    }
    // The record lists natives for several systems as libraries of their own. With OS='linux' the
    // Windows one belongs to the 36 of 88 libraries that are left out.
    EXPECT_FALSE(contains(lines, "  [DL] NAT org.lwjgl:lwjgl:3.3.1:natives-windows"));
    // Every stage in order, each after an empty line.
    std::size_t last = 0;
    // The position of the previous header is carried along in last. It starts at 0, so the first
    // header has to stand at index 1 or later, which leaves room for the empty line before it.
    for (const std::string& header :
         {stage_header(stage_headers::manifest, stage_headers::manifest_run),
          stage_header(stage_headers::version_json, stage_headers::version_json_run),
          stage_header(stage_headers::client_jar, stage_headers::client_jar_run),
          stage_header(stage_headers::libraries, stage_headers::libraries_run),
          stage_header(stage_headers::asset_index, stage_headers::asset_index_run),
          stage_header(stage_headers::assets, stage_headers::assets_run)}) {
        const auto at = index_of(lines, header);
        // A missing header gives at == lines.size(). The assertion stops the test there, before
        // that value is used as an index and stored in last.
        ASSERT_LT(at, lines.size()) << header;
        EXPECT_GT(at, last);
        EXPECT_EQ(lines[at - 1], "");
        last = at;
    }

    // The class path: every active jar once, the client jar last.
    const auto& entries = cold.context.classpath_entries;
    // The count in the log has to agree with the context handed to the later steps, so it is
    // computed from the entries and not written as a number.
    EXPECT_TRUE(contains(lines, fmt::format("  Classpath: {} JARs (exact paths, no wildcards)", entries.size())));
    // Calling back() on an empty vector is undefined, so this has to stop the test and not merely
    // record a failure.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), app_data() / "versions/1.20.1/1.20.1.jar");
    EXPECT_TRUE(std::filesystem::exists(app_data() / "natives/1.20.1/liblwjgl.so"));
    EXPECT_TRUE(std::filesystem::exists(app_data() / "assets/indexes/5.json"));
    EXPECT_EQ(cold.context.required_java_major, 17U);

    // One request per file: manifest, record, client jar, 52 libraries, index, 50 objects.
    const auto counts = mojang.request_counts();
    // The map has one entry per distinct path, so its size proves that 106 different files were
    // asked for. The loop after it proves that none was asked for twice. Neither check is enough
    // alone: a file fetched twice would leave the size unchanged.
    EXPECT_EQ(counts.size(), 1U + 1 + 1 + 52 + 1 + 50);
    for (const auto& [path, count] : counts) EXPECT_EQ(count, 1U) << path;
    // The manifest has to come first, because the address of the version record is looked up in
    // it.
    EXPECT_EQ(mojang.request_paths().front(), test::FakeMojangServices::manifest_path());
    EXPECT_TRUE(part_files(app_data()).empty());

    // The stage messages with their fractions, in order; download progress only within its span.
    const auto events = progress();
    std::vector<std::pair<std::string, std::string>> stage_events;
    for (const auto& event : events) {
        // Messages of the two download loops are checked by range only. Every other message is
        // collected and has to match the list below exactly. The client jar's message also starts
        // with "Downloading" but has neither prefix, so it counts as a stage message.
        if (!event.first.starts_with("Downloading libraries") && !event.first.starts_with("Downloading assets")) {
            stage_events.push_back(event);
        } else {
            const double fraction = std::stod(event.second);
            const bool libraries = event.first.starts_with("Downloading libraries");
            // Libraries own the span 0.1 to 0.5 and assets 0.55 to 0.91. The bounds are 0.0001
            // wider on each side, so a fraction that rounding puts just beside an end still
            // passes.
            EXPECT_GE(fraction, libraries ? 0.0999 : 0.5499) << event.first;
            EXPECT_LE(fraction, libraries ? 0.5001 : 0.9101) << event.first;
        }
    }
    // Fractions are compared as text, so "0.1" and "0.10" would differ. The asset stage has no row
    // here, since its messages start with "Downloading assets" and were filtered out above.
    const std::vector<std::pair<std::string, std::string>> expected_stages{
        {"Loading version manifest...", "0.01"},       {"Loading version 1.20.1...", "0.03"},
        {"Downloading Minecraft 1.20.1.jar...", "0.06"}, {"Checking libraries...", "0.1"},
        {"Loading asset index...", "0.52"},
    };
    EXPECT_EQ(stage_events, expected_stages);
}

TEST_F(GameFileStagesTest, WarmRunSendsOnlyTheManifestRequest) {
    // Both launches share one app data folder. The first fills it, and the second has to find all
    // it needs there.
    auto cold = launch();
    ASSERT_EQ(cold.run(), Result<void>{});
    // Without this the journal would still hold the requests of the cold run, and the comparison
    // below would fail.
    mojang.clear_journal();

    auto warm = launch();
    ASSERT_EQ(warm.run(), Result<void>{});
    // The manifest is asked for again although everything else is cached. Comparing the whole
    // list, and not just a count, also shows that no other file was requested.
    EXPECT_EQ(mojang.request_paths(), std::vector<std::string>{test::FakeMojangServices::manifest_path()});
    const auto& lines = warm.log;
    EXPECT_TRUE(contains(lines, "  Status: cached"));
    // An exact count, so the test notices both a stage that stopped using its cache and a further
    // stage that starts to print the same line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Status: cache OK"), 2);  // client jar, asset index
    EXPECT_TRUE(contains(lines, "  All assets cached"));
    EXPECT_TRUE(contains(lines, "  Present: 50"));
    EXPECT_TRUE(contains(lines, "  [OK] JAR com.mojang:brigadier:1.1.8"));
    // The prefix "  Downloading" also covers the line that announces the number of assets to
    // fetch, so an asset stage that found work to do would fail here.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("  Saved:") || l.starts_with("  [DL]") || l.starts_with("  Downloading");
    }));
    const auto events = progress();
    // Only the newest event is looked at, so it makes no difference whether the list still holds
    // events of the cold run. With nothing to download, the stage goes straight to 0.91, the end
    // of the asset span.
    EXPECT_EQ(events.back(), std::make_pair(std::string("Assets already cached..."), std::string("0.91")));
    // Vector comparison includes the order. Jars found on disk have to be placed exactly where
    // freshly downloaded ones were.
    EXPECT_EQ(warm.context.classpath_entries, cold.context.classpath_entries);
}

TEST_F(GameFileStagesTest, VersionMissingFromTheManifestEndsAtTheFirstStage) {
    // The id is in no manifest entry, so there is no record address to follow and the launch has
    // to end with the manifest as its single request.
    auto missing = launch("1.20.99-nope");
    EXPECT_EQ(missing.run(), fail("Version '1.20.99-nope' not found in manifest"));
    EXPECT_EQ(mojang.request_paths(), std::vector<std::string>{test::FakeMojangServices::manifest_path()});
    // The last line is not the header of the second stage, so the launch stopped before that stage
    // announced itself.
    EXPECT_EQ(missing.log.back().find("─── [2/7]"), std::string::npos);
}

// A library entry the fake serves at `path` with `bytes`.
Json served_library(test::FakeMojangServices& mojang, std::string name, const std::string& path,
                    const std::string& bytes) {
    // The digest and the size below are computed from the same bytes that are published here, so
    // the entry passes the download checks as it stands. Tests that need a flawed entry change the
    // returned object afterwards.
    mojang.publish(test::FakeMojangServices::library_path(path), bytes);
    // nlohmann reads a braced list as an object only if each element is a pair that starts with a
    // string. The doubled braces around "artifact" are therefore needed: with single ones the
    // result would be an array of two elements.
    return Json{{"name", std::move(name)},
                {"downloads",
                 {{"artifact",
                   {{"path", path},
                    {"sha1", core::digest_hex(bytes, "sha1").value()},
                    {"size", bytes.size()},
                    {"url", mojang.origin(test::mojang_hosts::libraries) + test::FakeMojangServices::library_path(path)}}}}}};
}

TEST_F(GameFileStagesTest, TwoLibrariesNamingOnePathDownloadItOnce) {
    const std::string path = "org/example/shared/1.0/shared-1.0.jar";
    mojang.edit_version("1.20.1", [&](Json& record) {
        // Both calls publish the same bytes at the same path, so the two entries agree in digest
        // and size and differ only in their names.
        record["libraries"].push_back(served_library(mojang, "org.example:shared:1.0", path, "jar bytes"));
        record["libraries"].push_back(served_library(mojang, "org.example:shared-alias:1.0", path, "jar bytes"));
    });
    auto run = launch();
    ASSERT_EQ(run.run(), Result<void>{});
    // The log reports a download for each library name, while the journal counts real transfers.
    // The pair of checks shows that two [DL] lines may stand for one request.
    EXPECT_EQ(mojang.count(test::FakeMojangServices::library_path(path)), 1U);
    EXPECT_TRUE(contains(run.log, "  [DL] JAR org.example:shared:1.0"));
    EXPECT_TRUE(contains(run.log, "  [DL] JAR org.example:shared-alias:1.0"));
}

TEST_F(GameFileStagesTest, ALibraryWithoutSha1IsKeptOnlyWhenItsFileHasContent) {
    const std::string path = "org/example/nodigest/1.0/nodigest-1.0.jar";
    mojang.edit_version("1.20.1", [&](Json& record) {
        // The entry states a size of 14 bytes, the length of "real jar bytes". The second case
        // puts the 4 bytes of "kept" on disk and expects them to stay, so without a digest neither
        // the size nor the content is compared with the record.
        auto library = served_library(mojang, "org.example:nodigest:1.0", path, "real jar bytes");
        library["downloads"]["artifact"]["sha1"] = "";
        record["libraries"].push_back(library);
    });
    const auto file = app_data() / "libraries" / path;
    struct Case {
        std::string on_disk;
        std::string line;
        std::size_t requests;
    };
    // Each case writes the file anew before its launch, so the second does not depend on what the
    // first one downloaded.
    for (const Case& c : {Case{"", "  [DL] JAR org.example:nodigest:1.0", 1}, Case{"kept", "  [OK] JAR org.example:nodigest:1.0", 0}}) {
        SCOPED_TRACE(c.line);
        temp.write("appdata/libraries/" + path, c.on_disk);
        // Cleared for each case, so that the count below belongs to this launch alone.
        mojang.clear_journal();
        auto run = launch();
        ASSERT_EQ(run.run(), Result<void>{});
        EXPECT_TRUE(contains(run.log, c.line));
        EXPECT_EQ(mojang.count(test::FakeMojangServices::library_path(path)), c.requests);
        // Checks the result on disk as well as the log: after a request the file holds the served
        // bytes, otherwise it still holds what the case wrote.
        EXPECT_EQ(test::TempDir::read(file), c.requests == 1 ? "real jar bytes" : c.on_disk);
    }
}

TEST_F(GameFileStagesTest, ALoaderJarWithoutUrlMustBeThereOnlyForForgeStyleModpacks) {
    const std::string name = "net.minecraftforge:forge:1.20.1-47.2.0:client";
    const std::string path = "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar";
    mojang.edit_version("1.20.1", [&](Json& record) {
        // The entry has a path but no address to fetch from. Such a jar can only be on disk
        // already, so the question is whether its absence stops the launch.
        record["libraries"].push_back(Json{{"name", name}, {"downloads", {{"artifact", {{"path", path}, {"url", ""}}}}}});
    });
    struct Case {
        const char* what;
        loaders::ModLoader loader;
        bool modpack;
        bool present;
        std::optional<std::string> error;  // none: the launch goes on
        bool on_classpath;
    };
    const std::string missing = "Forge file missing: " + name + ". Clear the launch caches and start again.";
    // Absence is an error only when a modpack is launched with forge or neoforge. With fabric, or
    // without a modpack, the jar is passed over: it gets no log line and no class path entry. Only
    // the third case has the file on disk, and there it joins the class path.
    for (const Case& c : {
             Case{"forge, missing", loaders::ModLoader::forge, true, false, missing, false},
             Case{"neoforge, missing", loaders::ModLoader::neoforge, true, false,
                  "NeoForge file missing: " + name + ". Clear the launch caches and start again.", false},
             Case{"forge, produced", loaders::ModLoader::forge, true, true, std::nullopt, true},
             Case{"fabric, missing", loaders::ModLoader::fabric, true, false, std::nullopt, false},
             Case{"no modpack, missing", loaders::ModLoader::forge, false, false, std::nullopt, false},
         }) {
        SCOPED_TRACE(c.what);
        const auto file = app_data() / "libraries" / path;
        // Removes the file the third case wrote, which would otherwise be present in the last two
        // cases. Removing a file that does not exist is not an error.
        std::filesystem::remove(file);
        if (c.present) temp.write("appdata/libraries/" + path, "installer output");
        auto run = launch();
        // The context is changed between making the launch and running it, so the stages see the
        // loader and the mods folder of this case.
        run.context.loader = c.loader;
        // For this check a set mods_dir is what makes the launch a modpack launch. It is left
        // alone in the case without one.
        if (c.modpack) run.context.mods_dir = (temp / "mods").string();
        const auto outcome = run.run();
        if (c.error) {
            EXPECT_EQ(outcome, fail(*c.error));
            // A failed launch has no class path worth checking, so the next case follows.
            continue;
        }
        ASSERT_EQ(outcome, Result<void>{});
        // Comparing two booleans checks both directions: the line has to be there when expected
        // and absent when not.
        EXPECT_EQ(contains(run.log, "  [OK] JAR " + name + " (local)"), c.on_classpath);
        EXPECT_EQ(contains(run.context.classpath_entries, file), c.on_classpath);
    }
    // The journal is not cleared between the cases, so this covers all five launches.
    EXPECT_EQ(mojang.count(test::FakeMojangServices::library_path(path)), 0U);
}

TEST_F(GameFileStagesTest, AnUnsafeLibraryPathEndsTheLaunchBeforeAnyLibraryIsFetched) {
    mojang.edit_version("1.20.1", [&](Json& record) {
        // Joined to the libraries folder, this path would climb two levels up and out of the app
        // data folder.
        record["libraries"].push_back(served_library(mojang, "org.example:escape:1.0", "../../escape.jar", "x"));
    });
    auto run = launch();
    EXPECT_EQ(run.run(), fail("Library org.example:escape:1.0 has an invalid path. Clear the launch caches and start again."));
    // The client jar belongs to an earlier stage and may have been fetched. Every other requested
    // path ending in .jar would be a library, so a single one means that downloads began before
    // all paths were checked.
    for (const auto& path : mojang.request_paths()) EXPECT_FALSE(path.ends_with(".jar") && !path.ends_with("client.jar")) << path;
}

TEST_F(GameFileStagesTest, AssetHashesMustBeFortyHexDigitsBeforeAnythingIsFetched) {
    // Besides the path-like values, the list tests each rule alone: "ab" is too short, the third
    // value has 40 characters but ends in g, and the fourth has only hex digits but 41 of them.
    for (const std::string hash : {"../../x", "ab", "0123456789abcdef0123456789abcdef0123456g",
                                   "0123456789abcdef0123456789abcdef012345678", "../../../../../../../../../../../../etc/x"}) {
        SCOPED_TRACE(hash);
        EXPECT_FALSE(is_valid_asset_hash(hash));
    }
    // Exactly 40 characters with both cases mixed, so upper and lower case digits are both
    // accepted.
    EXPECT_TRUE(is_valid_asset_hash("0123456789ABCDEF0123456789abcdef01234567"));

    // The bad entry joins 50 good ones. The test needs those, because it has to show that one bad
    // hash also stops the fetching of the others.
    mojang.edit_asset_index("1.20.1", [](Json& index) { index["objects"]["minecraft/evil"] = {{"hash", "../../x"}, {"size", 1}}; });
    auto run = launch();
    EXPECT_EQ(run.run(), fail("Invalid asset hash in Mojang index: '../../x'"));
    EXPECT_EQ(asset_requests(), 0U);
    EXPECT_FALSE(std::filesystem::exists(app_data() / "x"));
    // With the added entry the count would be 51. Its absence shows that the hashes are checked
    // before the missing objects are counted and reported.
    EXPECT_FALSE(contains(run.log, "  Missing: 51"));
}

TEST_F(GameFileStagesTest, AnAssetIndexIdThatIsNoFileNameEndsTheLaunch) {
    // The id becomes the name of the index file, as in assets/indexes/5.json for 1.20.1, so it
    // must not contain parts that lead to another folder.
    mojang.edit_version("1.20.1", [](Json& record) { record["assetIndex"]["id"] = "../../escaped"; });
    auto run = launch();
    EXPECT_EQ(run.run(), fail("Unsafe file name: ../../escaped"));
    // The name is refused before the request, so the index is not even downloaded.
    EXPECT_EQ(mojang.count(mojang.asset_index_path("1.20.1")), 0U);
    EXPECT_FALSE(std::filesystem::exists(temp / "escaped.json"));
}

TEST_F(GameFileStagesTest, TwoNamesOfOneHashAreFetchedAndCountedOnce) {
    mojang.edit_asset_index("1.20.1", [](Json& index) {
        // This is a copy on purpose. ordered_json keeps its members in a vector, so adding one on
        // the next line may move them, and a reference to the first would no longer be valid.
        auto first = index["objects"].begin().value();
        index["objects"]["minecraft/fake/alias.bin"] = first;
    });
    auto run = launch();
    ASSERT_EQ(run.run(), Result<void>{});
    // The total counts names and the missing line counts distinct hashes: 50 objects and one alias
    // give 51 names but still 50 files to fetch.
    EXPECT_TRUE(contains(run.log, "  Total assets: 51"));
    EXPECT_TRUE(contains(run.log, "  Missing: 50"));
    EXPECT_EQ(asset_requests(), 50U);
    for (const auto& [path, count] : mojang.request_counts()) EXPECT_EQ(count, 1U) << path;
}

TEST(AssetObjects, MissingIsDecidedOncePerHashByPresenceAlone) {
    test::TempDir temp;
    // Forty equal digits make a well-formed hash whose folder, the first two digits, is easy to
    // read: aa here and bb for the other one.
    const std::string present(40, 'a');
    const std::string absent(40, 'b');
    temp.write("objects/aa/" + present, "");  // empty, yet present: objects are never hashed here
    // The set is shared by all three calls and carries the hashes already decided from one call to
    // the next.
    std::set<std::string> seen;
    EXPECT_FALSE(asset_object_missing(seen, temp / "objects", {.hash = present, .size = 3}));
    EXPECT_TRUE(asset_object_missing(seen, temp / "objects", {.hash = absent, .size = 3}));
    // The file is still absent, but the hash was answered a moment ago. Returning false now keeps
    // a caller that collects missing objects from listing it twice.
    EXPECT_FALSE(asset_object_missing(seen, temp / "objects", {.hash = absent, .size = 3}));
    // The hash of the present object is recorded too, not just the missing one.
    EXPECT_EQ(seen.size(), 2U);

    // The host is replaced before the items are built, because the complete address is written
    // into each item. The port shows that the endpoint is used as given.
    test::ScopedEndpoints endpoints([](core::http::Endpoints& e) { e.mojang_assets = "https://assets.example:8443"; });
    const auto items = asset_object_url({{.hash = absent, .size = 7}}, temp / "objects");
    ASSERT_EQ(items.size(), 1U);
    // The address and the path on disk share one layout: the first two digits as a folder, then
    // the whole hash as the name. The hash also serves as the expected sha1.
    EXPECT_EQ(items[0].url, "https://assets.example:8443/bb/" + absent);
    EXPECT_EQ(items[0].path, temp / "objects/bb" / absent);
    EXPECT_EQ(items[0].sha1, absent);
    EXPECT_EQ(items[0].size, 7U);
}

TEST(NativesFolders, TheLibraryFolderAndEachWorkFolderAreMade) {
    test::TempDir temp;
    // With "." the library folder is the natives folder itself, so only n1 is made.
    ASSERT_EQ(create_natives_dirs(temp / "n1", {.library_subdir = ".", .extra_subdirs = {}}), Result<void>{});
    EXPECT_TRUE(std::filesystem::is_directory(temp / "n1"));
    // The library folder and the work folders are made side by side below n2, none inside another.
    ASSERT_EQ(create_natives_dirs(temp / "n2", {.library_subdir = "java", .extra_subdirs = {"a", "b"}}), Result<void>{});
    EXPECT_EQ(test::names_in(temp / "n2"), (std::vector<std::string>{"a", "b", "java"}));
    // A plain file stands where the natives folder should be, so no folder can be made below it.
    // The failure has to come back as an error result.
    temp.write("blocked", "a file");
    EXPECT_FALSE(create_natives_dirs(temp / "blocked", {.library_subdir = "java", .extra_subdirs = {}}).has_value());
}

TEST(ManifestEntries, TheFirstExactIdWins) {
    // Two entries share the id 1.20.1, so the returned address tells which was chosen: u1 for the
    // first and u2 for the second.
    const std::vector<versions::ManifestEntry> entries{{"1.20", "u0", "s0"}, {"1.20.1", "u1", "s1"}, {"1.20.1", "u2", "s2"}};
    EXPECT_EQ(find_manifest_entry(entries, "1.20.1")->url, "u1");
    // This is a prefix of 1.20.1 and has 1.20 as its own prefix, so it would be found if ids were
    // compared by their beginning. The next line shows that a trailing space is not trimmed
    // either.
    EXPECT_FALSE(find_manifest_entry(entries, "1.20.").has_value());
    EXPECT_FALSE(find_manifest_entry(entries, "1.20.1 ").has_value());
}

// Serves only 1.12.2, whose natives are classifiers of a library and not libraries of their own.
// The tests name the version in each launch, as a launch without an argument runs 1.20.1.
class OldStyleNativesTest : public GameFileStagesTest {
protected:
    OldStyleNativesTest() : GameFileStagesTest({.versions = {"1.12.2"}}) {}
};

TEST_F(OldStyleNativesTest, ClassifierJarsAreExtractedAndOnlyLwjglOnesJoinTheClassPath) {
    // LWJGL 3 style name of three parts, with a main jar beside its natives: both stay on the
    // class path, since the natives jar is named with its classifier.
    const std::string main_path = "org/lwjgl/lwjgl-fake/3.0/lwjgl-fake-3.0.jar";
    const std::string natives_path = "org/lwjgl/lwjgl-fake/3.0/lwjgl-fake-3.0-natives-linux.jar";
    mojang.edit_version("1.12.2", [&](Json& record) {
        auto library = served_library(mojang, "org.lwjgl:lwjgl-fake:3.0", main_path, "main jar");
        // The natives jar has to be a real archive, because the stage extracts it. Plain text is
        // enough for the main jar, which is only put on the class path.
        const auto natives_jar = test::TempDir::read(test::info_zip(temp, "natives.jar", {{"liblwjgl_fake.so", "elf"}}));
        // The helper is used to publish the bytes and to build the artifact object. Only that
        // object is taken over below, so the name given here goes nowhere.
        auto natives = served_library(mojang, "unused", natives_path, natives_jar);
        // Maps the system's name to a classifier. The value has to equal the key under
        // "classifiers", which is how the jar for this system is found.
        library["natives"] = {{"linux", "natives-linux"}};
        library["downloads"]["classifiers"] = {{"natives-linux", natives["downloads"]["artifact"]}};
        record["libraries"].push_back(library);
    });
    auto run = launch("1.12.2");
    ASSERT_EQ(run.run(), Result<void>{});
    const auto& lines = run.log;
    EXPECT_TRUE(contains(lines, "  Arg format:  legacy (pre-1.13)"));
    EXPECT_TRUE(contains(lines, "  [DL] NAT(old) org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209"));
    EXPECT_TRUE(contains(lines, "  [DL] NAT(old) org.lwjgl:lwjgl-fake:3.0"));
    // The first file comes from the platform library of the published record, the second from the
    // jar built above. Both are extracted into one folder.
    EXPECT_TRUE(std::filesystem::exists(app_data() / "natives/1.12.2/liblwjgl64.so"));
    EXPECT_TRUE(std::filesystem::exists(app_data() / "natives/1.12.2/liblwjgl_fake.so"));

    const auto& entries = run.context.classpath_entries;
    const auto libraries = app_data() / "libraries";
    EXPECT_TRUE(contains(entries, libraries / main_path));
    EXPECT_TRUE(contains(entries, libraries / natives_path));
    // A natives jar whose name is not "org.lwjgl:" is extracted only; its plain jar stays.
    const auto platform = libraries / "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209";
    // The platform library's name begins with "org.lwjgl.lwjgl:", so a dot and not a colon follows
    // "org.lwjgl". That one character decides that its natives jar stays off the class path.
    EXPECT_TRUE(contains(entries, platform / "lwjgl-platform-2.9.4-nightly-20150209.jar"));
    EXPECT_FALSE(contains(entries, platform / "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar"));
    EXPECT_TRUE(contains(lines, "  LWJGL native JARs on classpath (SharedLibraryLoader)"));
}

TEST_F(OldStyleNativesTest, NativesWithoutLwjglFilesEndTheLaunchAfterOneReExtraction) {
    const std::string path =
        "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar";
    // A sound archive that holds a native library, but none of LWJGL. The download and the
    // extraction therefore succeed, and only the check of the extracted files can fail.
    const auto empty_natives = test::TempDir::read(test::info_zip(temp, "no-lwjgl.jar", {{"libopenal.so", "elf"}}));
    mojang.edit_version("1.12.2", [&](Json& record) {
        for (auto& library : record["libraries"]) {
            if (library["name"] != "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209") continue;
            // The new artifact keeps the old path but carries the digest of the new bytes. With
            // the old digest the launch would fail on the download and never reach the natives
            // check.
            library["downloads"]["classifiers"]["natives-linux"] =
                served_library(mojang, "unused", path, empty_natives)["downloads"]["artifact"];
        }
    });
    auto run = launch("1.12.2");
    EXPECT_EQ(run.run(), fail("LWJGL natives missing for 1.12.2 after extraction. Try clearing the natives cache for "
                              "this version."));
    // The second extraction reads the same jar and cannot add the missing files, so the attempt is
    // logged, its success line is not, and the launch ends.
    EXPECT_TRUE(contains(run.log, "  Natives incomplete. Re-extracting all native JARs…"));
    EXPECT_FALSE(contains(run.log, "  Natives re-extracted OK"));
}

TEST_F(OldStyleNativesTest, AnOldStyleNativesJarWithoutSha1IsFetchedOnlyOnce) {
    std::string path;
    mojang.edit_version("1.12.2", [&](Json& record) {
        for (auto& library : record["libraries"]) {
            if (library["name"] != "net.java.jinput:jinput-platform:2.0.5") continue;
            // A reference into the record, so the change below alters what the fake serves. A copy
            // would leave the record as it was.
            auto& natives = library["downloads"]["classifiers"]["natives-linux"];
            natives["sha1"] = "";
            path = natives["path"];
        }
    });
    // The path stays empty if no library in the record matched the name, in which case the edit
    // did nothing and the rest would test an unchanged record.
    ASSERT_FALSE(path.empty());
    auto cold = launch("1.12.2");
    ASSERT_EQ(cold.run(), Result<void>{});
    EXPECT_TRUE(contains(cold.log, "  [DL] NAT(old) net.java.jinput:jinput-platform:2.0.5"));
    auto warm = launch("1.12.2");
    ASSERT_EQ(warm.run(), Result<void>{});
    EXPECT_TRUE(contains(warm.log, "  [OK] NAT(old) net.java.jinput:jinput-platform:2.0.5"));
    // The journal is not cleared between the launches, so the single request is the cold one and
    // the warm launch kept the file.
    EXPECT_EQ(mojang.count(test::FakeMojangServices::library_path(path)), 1U);
}

// Serves two versions, because a launch of the child also has to fetch the record of its base.
class InheritedVersionTest : public GameFileStagesTest {
protected:
    InheritedVersionTest() : GameFileStagesTest({.versions = {"1.20.1", "1.12.2"}}) {}
};

TEST_F(InheritedVersionTest, ABaseVersionIsFetchedKeptAndMergedBeforeTheSummary) {
    mojang.edit_version("1.12.2", [](Json& record) { record["inheritsFrom"] = "1.20.1"; });
    auto run = launch("1.12.2");
    ASSERT_EQ(run.run(), Result<void>{});
    EXPECT_TRUE(contains(run.log, "  Merged inherited version metadata"));
    // The base record is kept under its own version folder, not only inside the merged result.
    EXPECT_TRUE(std::filesystem::exists(app_data() / "versions/1.20.1/1.20.1.json"));
    // The summary speaks of the merged record: the base's arguments, the child's id.
    EXPECT_TRUE(contains(run.log, "  ID:          1.12.2"));
    // Unmerged, 1.12.2 reports the legacy format, so this line can only come from the arguments of
    // the base.
    EXPECT_TRUE(contains(run.log, "  Arg format:  new (1.13+)"));
    // The link to the base is gone after the merge, so later steps see a complete record and not
    // one that still waits for its base.
    EXPECT_FALSE(run.context.version.inherits_from.has_value());
}

TEST_F(GameFileStagesTest, AFailedDownloadEndsTheLaunchWithItsTextAndLeavesNothing) {
    // The client jar belongs to the third stage, so the manifest and the record still arrive and
    // the failure hits a file download.
    mojang.fail(mojang.client_jar_path("1.20.1"), 500);
    auto run = launch();
    const auto outcome = run.run();
    // Has to stop the test, since error() may only be read when the result holds no value.
    ASSERT_FALSE(outcome.has_value());
    EXPECT_NE(outcome.error().find("500"), std::string::npos) << outcome.error();
    EXPECT_FALSE(std::filesystem::exists(app_data() / "versions/1.20.1/1.20.1.jar"));
    EXPECT_TRUE(part_files(app_data()).empty());
    // The request line is the last one: neither "Download complete" nor a later stage header
    // follows a failed transfer.
    EXPECT_EQ(run.log.back(), "  GET " + mojang.origin(test::mojang_hosts::data) + mojang.client_jar_path("1.20.1"));
}

// The files the stages put in place start the game: the served client jar is the fake game,
// started on the class path and natives folder the stages made.
class ServedGameTest : public GameFileStagesTest {
protected:
    // The fixture is constructed before the test body can skip, so the fake game's jar is asked
    // for only when a JDK is there. Otherwise an empty path is passed.
    ServedGameTest()
        : GameFileStagesTest({.client_jar = test::have_fake_game_jdk() ? test::fake_game_jar() : std::filesystem::path()}) {}
};

TEST_F(ServedGameTest, TheStagedClassPathStartsTheGamesMainClass) {
    if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    auto run = launch();
    const auto staged = run.run();
    // The message is built only on failure, so reading error() here does not touch a successful
    // result.
    ASSERT_TRUE(staged.has_value()) << staged.error() << "\nlaunch log:\n" << fmt::format("{}", fmt::join(run.log, "\n"));
    const auto sha1 = [](const std::string& bytes) { return core::digest_hex(bytes, "sha1").value(); };
    const std::string served = mojang.served(mojang.client_jar_path("1.20.1"));
    // Digests are compared in place of the bytes, which keeps a failure message short. Together
    // the two checks follow the jar from the fixture through the fake to the disk.
    ASSERT_EQ(sha1(served), sha1(test::TempDir::read(test::fake_game_jar())));
    EXPECT_EQ(sha1(test::TempDir::read(app_data() / "versions/1.20.1/1.20.1.jar")), sha1(served));
    const auto game_dir = run.context.game_folder;
    // The game is started with this folder as its working folder, so the properties have to be
    // written there before the start.
    test::write_fake_game_properties(game_dir, {.exit_code = 0, .live_ms = 0});
    const std::string classpath = join_classpath(run.context.classpath_entries);
    // Everything that matters is taken from the context the stages filled: the natives folder, the
    // joined class path and the main class. Only the Java program comes from the test.
    const std::vector<std::string> command{test::fake_game_java().string(),
                                           "-Djava.library.path=" + run.context.natives_extract_dir.string(), "-cp",
                                           classpath, run.context.version.main_class};
    const auto game = test::run_tool(command, game_dir);
    EXPECT_EQ(game.exit_code, 0) << fmt::format("{}", fmt::join(command, " ")) << "\n" << game.output;
    // The class path has to arrive in the game as one argument, exactly as it was joined.
    EXPECT_TRUE(contains(test::read_fake_game_cmdline(game_dir), classpath)) << game.output;
}

// Cancelling while the fake holds one request: the stages end with the cancel text, and no
// temporary file of the abandoned download stays behind.
TEST_F(GameFileStagesTest, CancelWhileARequestIsHeldLeavesNoPartFiles) {
    const Json record = mojang.version_record("1.20.1");
    // A reference into record, which therefore has to live as long as the path is read from it
    // below.
    const auto& brigadier = *std::find_if(record["libraries"].begin(), record["libraries"].end(),
                                          [](const Json& l) { return l["name"] == "com.mojang:brigadier:1.1.8"; });
    const std::string first_asset = mojang.asset_index("1.20.1")["objects"].begin().value()["hash"];
    // The held files follow the order of the stages: client jar, library, asset. Files completed
    // in one round stay on disk for the next, so with the asset first, the client jar would
    // already be cached and its request would never come.
    for (const std::string& held : {mojang.client_jar_path("1.20.1"),
                                   test::FakeMojangServices::library_path(brigadier["downloads"]["artifact"]["path"].get<std::string>()),
                                   test::FakeMojangServices::asset_object_path(first_asset)}) {
        SCOPED_TRACE(held);
        mojang.hold(held);
        auto run = launch();
        auto outcome = run.start();
        // Waits until the request has reached the fake, so the cancel meets a transfer under way
        // and not a launch that has hardly begun.
        ASSERT_TRUE(mojang.wait_until_held(held));
        start_on_runtime(cancel_launch_preparation()).get();
        // The outcome arrives while the request is still held. The stages therefore end without
        // waiting for the server's answer.
        EXPECT_EQ(outcome.get(), launch_cancelled());
        mojang.release(held);
        // The abandoned transfer notices its stop within a tick of the client and removes its file.
        for (int i = 0; i < 600 && !part_files(app_data()).empty(); ++i) std::this_thread::sleep_for(50ms);
        // The loop above gives the cleanup up to 600 times 50 ms, so 30 seconds, and ends sooner
        // when the files are gone. Comparing with an empty list makes a failure print the leftover
        // paths.
        EXPECT_EQ(part_files(app_data()), std::vector<std::filesystem::path>{});
    }
}

}  // namespace
}  // namespace ruvo::launch

/*
 * Tests the generator that turns a folder of files into a lookup table: reading the folder,
 * searching for a perfect hash, compressing contents and hashing scripts for the content policy.
 * The displacement tests rebuild a small map from the search result and look each key up again, so
 * search and lookup are proved to agree. The fixture tests run reading and generation in order and
 * compare the table with the files it came from. The other tests cover script hashing, the finding
 * of inline scripts and the rules for reading a folder.
 */
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asset_folder.hpp"
#include "config/brotli_decode.hpp"
#include "config/fixture_assets.hpp"
#include "config/part_asset_paths.hpp"
#include "displacement_search.hpp"
#include "generated_table.hpp"
#include "script_hashes.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::asset_table {
namespace {

// The least an entry needs for `PerfectHashMap`, which reads the key through the member pointer.
// The view refers to the caller's strings, so they must outlive the map.
struct Keyed {
    std::string_view key;
};

// Whether a lookup with the found key and pairs lands every key in its own, reported slot.
void expect_perfect(const std::vector<std::string>& keys, const Displacements& found) {
    ASSERT_EQ(found.slots.size(), keys.size());
    std::vector<Keyed> slots(keys.size());
    // `found.slots[i]` says where key i belongs, so the entries are laid out in slot order and not
    // in the order of the keys.
    for (std::size_t i = 0; i < keys.size(); ++i) slots[found.slots[i]].key = keys[i];
    const config::PerfectHashMap<Keyed, &Keyed::key> map{found.key, found.pairs, slots};
    // One displacement pair serves up to five keys, rounded up: 7 keys give 11 / 5 = 2 pairs, and
    // no keys give none.
    EXPECT_EQ(found.pairs.size(), (keys.size() + 4) / 5);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Keyed* hit = map.find(keys[i]);
        ASSERT_NE(hit, nullptr) << keys[i];
        // The distance from the start of the array is the slot that was really hit. Finding the
        // right key is not enough; it must sit where the search reported it.
        EXPECT_EQ(hit - slots.data(), static_cast<std::ptrdiff_t>(found.slots[i])) << keys[i];
    }
}

TEST(DisplacementSearch, PlacesEveryPathOfTheLaunchersTable) {
    std::vector<std::string> keys(config::test::part_named_paths.begin(), config::test::part_named_paths.end());
    keys.emplace_back("/shell-logo.svg");
    auto found = find_displacements(keys);
    ASSERT_TRUE(found) << found.error();
    expect_perfect(keys, *found);
}

TEST(DisplacementSearch, IsReproducible) {
    const std::vector<std::string> keys = {"/a.js", "/b.js", "/c.css", "/d.png", "/e.html", "/f.mp3", "/g.MP3"};
    // Two runs over the same keys must agree on the hash key and on each slot, so that unchanged
    // input leads to the same table.
    auto first = find_displacements(keys);
    auto second = find_displacements(keys);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->key, second->key);
    EXPECT_EQ(first->slots, second->slots);
    expect_perfect(keys, *first);
}

TEST(DisplacementSearch, HandlesNoKeysAndOneKey) {
    auto none = find_displacements({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->pairs.empty());
    auto one = find_displacements(std::vector<std::string>{"/index.html"});
    ASSERT_TRUE(one);
    expect_perfect({"/index.html"}, *one);
}

TEST(DisplacementSearch, RefusesRepeatedKeys) {
    // Equal keys hash alike under any hash key, so no displacement can part them. The search has
    // to report this and not go on trying.
    EXPECT_FALSE(find_displacements(std::vector<std::string>{"/a", "/a"}));
}

// Reads the fixture folder and generates a table anew for each test. The files stay beside the
// table as the reference its contents are compared with.
class GeneratorOnFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto files = read_asset_folder(config::test::fixture_dist());
        ASSERT_TRUE(files) << files.error();
        files_ = std::move(*files);
        auto table = generate_asset_table(files_);
        ASSERT_TRUE(table) << table.error();
        table_ = std::move(*table);
    }

    std::vector<AssetFile> files_;
    GeneratedTable table_;
};

TEST_F(GeneratorOnFixture, FindsEveryFileDecodedUnderItsPath) {
    const TableView view(table_);
    ASSERT_EQ(view.table().entries().size(), files_.size());
    for (const auto& file : files_) {
        const auto found = view.table().find(file.path);
        ASSERT_TRUE(found) << file.path;
        EXPECT_EQ(*found, file.contents) << file.path;
    }
    // Letter case is part of the path, on both sides of ".MP3" and ".mp3".
    EXPECT_TRUE(view.table().find("/audio/woosh1.MP3"));
    EXPECT_FALSE(view.table().find("/audio/woosh1.mp3"));
    EXPECT_TRUE(view.table().find("/audio/click1.mp3"));
    EXPECT_FALSE(view.table().find("/audio/click1.MP3"));
}

TEST_F(GeneratorOnFixture, StoresIdenticalContentsOnce) {
    std::map<std::string, std::size_t> stream_of;
    for (const auto& asset : table_.assets) stream_of[asset.path] = asset.stream;
    // Both entries must name the same stream index; sharing is by content, whatever the path.
    EXPECT_EQ(stream_of.at("/audio/.gitkeep"), stream_of.at("/videos/.gitkeep"));
    std::set<std::string> distinct;
    for (const auto& file : files_) distinct.insert(file.contents);
    EXPECT_EQ(table_.streams.size(), distinct.size());
    // Makes sure the fixture really holds repeated contents; without any, the count above would
    // match even if nothing were shared.
    EXPECT_LT(distinct.size(), files_.size());
    for (const auto& stream : table_.streams) {
        // A 22-bit window: WBITS is a 1 bit, then 22 - 17 in three bits, lowest bit first.
        ASSERT_FALSE(stream.empty());
        // 22 - 17 = 5, moved up one bit is 10, and the 1 bit below it makes 11, or 0x0B, in the
        // low four bits.
        EXPECT_EQ(static_cast<unsigned char>(stream[0]) & 0x0F, 0x0B);
    }
}

TEST_F(GeneratorOnFixture, HashesEveryScriptInCaseInsensitiveOrder) {
    std::vector<const AssetFile*> scripts;
    for (const auto& file : files_) {
        if (file.path.ends_with(".js")) scripts.push_back(&file);
    }
    ASSERT_EQ(scripts.size(), 38u);
    ASSERT_EQ(table_.global_hashes.size(), 38u);
    // Gives the index of a script's hash in the global list, found by hashing the file's contents
    // again. A path that is not among the scripts gives -1, and a hash that is not in the list
    // gives the list's size.
    const auto position = [&](std::string_view path) {
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            if (scripts[i]->path == path) return std::ranges::find(table_.global_hashes, csp_hash_source(scripts[i]->contents)) - table_.global_hashes.begin();
        }
        return std::ptrdiff_t{-1};
    };
    // "Alpha" < "App" < "app-lower" < "index" < "zeta", whatever the letter case.
    EXPECT_LT(position("/assets/Alpha-aAaAaAaA.js"), position("/assets/App-AN2NhJX4.js"));
    EXPECT_LT(position("/assets/App-AN2NhJX4.js"), position("/assets/app-lower0C4.js"));
    EXPECT_LT(position("/assets/app-lower0C4.js"), position("/assets/index-MDazzPSE.js"));
    EXPECT_LT(position("/assets/index-MDazzPSE.js"), position("/assets/zeta-Z9zZ9zZ9.js"));
    EXPECT_EQ(position("/assets/Alpha-aAaAaAaA.js"), 0);
}

TEST_F(GeneratorOnFixture, GivesEachPageItsInlineScriptHashes) {
    std::map<std::string, std::vector<std::string>> pages;
    for (const auto& page : table_.pages) pages[page.key] = page.hashes;
    ASSERT_EQ(pages.size(), 2u);
    // A page without inline scripts still has an entry, with an empty list.
    EXPECT_TRUE(pages.at("/index.html").empty());
    EXPECT_EQ(pages.at("/pages/inline.html"), std::vector<std::string>{csp_hash_source("window.fixture = 1;")});
}

TEST(ScriptHashes, AreSha256InBase64AsPolicySources) {
    // SHA-256 of the empty text and of "abc".
    EXPECT_EQ(csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(csp_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // The opening quote and "sha256-" take 8 characters, 32 bytes in Base64 take 44, and the
    // closing quote makes 53.
    EXPECT_EQ(csp_hash_source("abc").size(), 53u);
}

TEST(ScriptHashes, FindOnlyInlineScriptBodies) {
    // The tag name matches in any letter case but only as a whole, so `<scripts>` is passed over.
    // A `src` attribute rules a script out while `data-src` does not, and an empty body yields
    // nothing.
    const auto scripts = inline_scripts(
        "<SCRIPT>one()</SCRIPT><script src='x.js'></script><script type=module>two()</script>"
        "<scripts>no</scripts><script data-src=\"x\">three()</script><script></script>");
    EXPECT_EQ(scripts, (std::vector<std::string_view>{"one()", "two()", "three()"}));
}

class FolderReading : public ruvo::test::TempDirTest {};

TEST_F(FolderReading, TakesHiddenFilesAndNestedFoldersWithSlashPaths) {
    temp.write("index.html", "<p>");
    temp.write("audio/.gitkeep", "\r\n");
    temp.write("a/b/c.js", "c");
    auto files = read_asset_folder(temp.path());
    ASSERT_TRUE(files) << files.error();
    std::vector<std::string> paths;
    for (const auto& file : *files) paths.push_back(file.path);
    // The result is ordered by path and not by creation: "/a/b/c.js" comes before
    // "/audio/.gitkeep" because a slash sorts before "u".
    EXPECT_EQ(paths, (std::vector<std::string>{"/a/b/c.js", "/audio/.gitkeep", "/index.html"}));
}

TEST_F(FolderReading, RefusesALinkAndAMissingFolder) {
    temp.write("index.html", "<p>");
    // The link's target need not exist for the link to be created. It lies beside an ordinary
    // file, so the test shows that one link fails the whole read and is not just skipped.
    std::filesystem::create_symlink("/etc/hostname", temp / "outside");
    EXPECT_FALSE(read_asset_folder(temp.path()));
    EXPECT_FALSE(read_asset_folder(temp / "missing"));
}

}  // namespace
}  // namespace ruvo::asset_table

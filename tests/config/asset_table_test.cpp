/*
 * Checks an asset table against the folder it was generated from. A lookup hashes the path to one
 * slot, compares the path stored there and decompresses that entry's data, so the tests cover the
 * slot order, the path comparison and the decoding in turn. The last tests cover the
 * content-security hashes kept beside the files and a table that holds nothing.
 */
#include "config/asset_table.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "asset_folder.hpp"
#include "config/fixture_assets.hpp"

namespace ruvo::config {
namespace {

TEST(AssetTable, TheGeneratedTableFindsEveryFileOfItsFolder) {
    const auto table = test::fixture_asset_table();
    auto files = asset_table::read_asset_folder(test::fixture_dist());
    ASSERT_TRUE(files) << files.error();
    // Equal counts make the one-way loop below a full match: with distinct paths, no entry can be
    // left over without a file.
    ASSERT_EQ(table.entries().size(), files->size());
    for (const auto& file : *files) {
        const auto found = table.find(file.path);
        ASSERT_TRUE(found) << file.path;
        EXPECT_EQ(*found, file.contents) << file.path;
    }
    EXPECT_EQ(table.find("/audio/.gitkeep"), "\r\n");
    EXPECT_EQ(table.find("/videos/.gitkeep"), "\r\n");
}

TEST(AssetTable, EntriesAreInSlotOrderAndStayCompressed) {
    const auto table = test::fixture_asset_table();
    const auto entries = table.entries();
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        // Comparing addresses proves that the path hashes to its own slot; an equal path found
        // elsewhere would not pass.
        EXPECT_EQ(table.assets.find(entries[slot].path), &entries[slot]) << entries[slot].path;
    }
    const auto big = std::ranges::find(entries, std::string_view("/assets/three-DZaghQzq.js"), &AssetEntry::path);
    ASSERT_NE(big, entries.end());
    // Larger than one decoder piece on both sides.
    EXPECT_GT(big->data.size(), 4096u);
    EXPECT_GT(table.find(big->path)->size(), 4096u);
}

TEST(AssetTable, AKeyMissesUnlessEveryByteMatches) {
    const auto table = test::fixture_asset_table();
    // Unknown keys land in some slot too, so only the comparison with the stored path rejects
    // them. Here "/" does not stand for "/index.html".
    for (const char* key : {"/Index.html", "index.html", "/index.html/", "/assets/missing.js", "", "/"}) {
        EXPECT_FALSE(table.find(key)) << key;
    }
}

// A table of one entry: with one slot every key lands there, so no search is needed.
AssetTable one_entry_table(const AssetEntry (&entry)[1]) {
    // Static, because the returned table is used after this function has ended.
    static constexpr DisplacementPair pairs[] = {{0, 0}};
    return AssetTable{{1, pairs, entry}, {}, {}};
}

TEST(AssetTable, ADamagedStreamBehavesAsAMissingEntry) {
    const auto fixture = test::fixture_asset_table();
    const auto* page = fixture.assets.find("/index.html");
    ASSERT_NE(page, nullptr);
    const std::string whole(page->data);
    const std::string damaged[] = {
        whole.substr(0, whole.size() - 1),  // ends early
        whole + "x",                        // bytes after the end
        "\xff\xff\xff\xff" + whole,         // not a stream at all
        "",
    };
    for (const auto& data : damaged) {
        const AssetEntry entry[] = {{"/index.html", data}};
        // The path does match, so the miss can come only from decoding: a bad stream gives no
        // result rather than a partial text.
        EXPECT_FALSE(one_entry_table(entry).find("/index.html")) << data.size();
    }
    // The control case: the same single slot with the whole stream is found, so the misses above
    // are due to the damage.
    const AssetEntry intact[] = {{"/index.html", whole}};
    EXPECT_TRUE(one_entry_table(intact).find("/index.html"));
}

TEST(AssetTable, PageHashesAreTheGlobalOnesThenThePagesOwn) {
    const auto table = test::fixture_asset_table();
    ASSERT_EQ(table.global_hashes.size(), 38u);
    const auto index = table.page_hashes("/index.html");
    EXPECT_TRUE(std::ranges::equal(index, table.global_hashes, {}, &CspHashEntry::text, &CspHashEntry::text));
    EXPECT_EQ(table.page_hashes("/other.html").size(), 38u);
    const auto inline_page = table.page_hashes("/pages/inline.html");
    ASSERT_EQ(inline_page.size(), 39u);
    EXPECT_EQ(inline_page.back().kind, CspHashKind::Script);
    // A quoted SHA-256 source has 53 characters: 8 for the opening quote and "sha256-", 44 for the
    // Base64 digest and 1 for the closing quote.
    EXPECT_EQ(inline_page.back().text.size(), 53u);
}

TEST(AssetTable, AnEmptyTableFindsNothing) {
    const AssetTable empty{};
    EXPECT_FALSE(empty.find("/index.html"));
    EXPECT_TRUE(empty.page_hashes("/index.html").empty());
}

}  // namespace
}  // namespace ruvo::config

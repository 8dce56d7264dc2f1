/*
 * Checks the slot arithmetic and the lookup of the perfect hash. Two tests run paths through
 * part_slot, which hashes with the shared test key and then displaces with the shared pairs, and
 * compare the results with fixed slots and with one another. The other two build one-entry maps,
 * so the outcome of find hangs on the key comparison or on the absence of pairs.
 */
#include "config/perfect_hash.hpp"

#include <set>

#include <gtest/gtest.h>

#include "config/part_asset_paths.hpp"

namespace ruvo::config {
namespace {

std::size_t part_slot(std::string_view path) {
    return displaced_slot(slot_hash(test::part_table_key, path), test::part_table_pairs, test::part_table_size);
}

TEST(PerfectHash, PutsTheTellingRowsOfTheLaunchersTableInTheirSlots) {
    const struct {
        std::string_view path;
        std::size_t slot;
    } rows[] = {
        {"/assets/ModsPage-Cvoz7xy4.js", 0},   {"/audio/.gitkeep", 8},
        {"/assets/three-DZaghQzq.js", 27},     {"/index.html", 31},
        {"/videos/.gitkeep", 44},              {"/assets/dark-CXXwBXB9.png", 45},
        {"/assets/blue-CLJDAOS6.png", 47},     {"/assets/App-AN2NhJX4.js", 59},
        {"/assets/GalaxyEffect-BiUdpzWO.css", 87},
    };
    for (const auto& row : rows) EXPECT_EQ(part_slot(row.path), row.slot) << row.path;
}

TEST(PerfectHash, GivesEveryNamedPathOfTheLaunchersTableASlotOfItsOwn) {
    std::set<std::size_t> slots;
    for (const auto path : test::part_named_paths) slots.insert(part_slot(path));
    // A set drops repeats, so equal sizes prove that no two paths share a slot.
    EXPECT_EQ(slots.size(), test::part_named_paths.size());
    // The one free slot is the unnamed logo's.
    EXPECT_FALSE(slots.contains(28));
}

struct Named {
    std::string_view name;
    int value;
};

TEST(PerfectHash, FindComparesTheWholeKeyInItsSlot) {
    // One entry: every key falls into slot 0, so only the comparison tells them apart.
    const Named entries[] = {{"/index.html", 7}};
    const DisplacementPair pairs[] = {{0, 0}};
    const PerfectHashMap<Named, &Named::name> map{test::part_table_key, pairs, entries};
    // Stops the test on null, because the next line dereferences the result.
    ASSERT_NE(map.find("/index.html"), nullptr);
    EXPECT_EQ(map.find("/index.html")->value, 7);
    EXPECT_EQ(map.find("/Index.html"), nullptr);
    EXPECT_EQ(map.find("/index.htm"), nullptr);
    EXPECT_EQ(map.find("/index.html "), nullptr);
}

TEST(PerfectHash, AMapWithoutPairsFindsNothing) {
    const Named entries[] = {{"/index.html", 7}};
    // The key matches the stored entry, yet without pairs there is nothing to pick a slot with, so
    // the lookup must end in null.
    const PerfectHashMap<Named, &Named::name> map{test::part_table_key, {}, entries};
    EXPECT_EQ(map.find("/index.html"), nullptr);
}

}  // namespace
}  // namespace ruvo::config

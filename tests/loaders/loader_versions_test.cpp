/*
 * Tests the pure version rules behind the choice of a build, without any service. A Minecraft
 * version is turned into a prefix, the list is narrowed to versions with that prefix, and the
 * greatest one that is not a prerelease is picked, with prereleases as a fallback. Comparison
 * looks only at runs of digits. Whether a version may name a file is a separate check.
 */
#include "loaders/loader_versions.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ruvo::loaders {
namespace {

TEST(LoaderVersions, CompareByRunsOfDigits) {
    const std::string nines(25, '9');
    // "21.1.100" becomes 21, 1, 100 and beats 21, 1, 99, where a text comparison would say the
    // opposite. When one list of numbers begins the other, the shorter is less. Text between
    // numbers counts for nothing, so a beta equals its release. 18446744073709551615 is the
    // largest 64-bit value; one more is dropped, leaving an empty list.
    const std::tuple<std::string, std::string, std::strong_ordering> cases[] = {
        {"21.1.100", "21.1.99", std::strong_ordering::greater},
        {"1.20.1-47.1.106", "1.20.1-47.1.3", std::strong_ordering::greater},
        {"21.1", "21.1.0", std::strong_ordering::less},
        {"21.1.77", "21.1.77-beta", std::strong_ordering::equal},
        {"1." + nines + ".2", "1.2", std::strong_ordering::equal},  // a run beyond 64 bits is left out
        {"18446744073709551615", "18446744073709551614", std::strong_ordering::greater},
        {"18446744073709551616", "", std::strong_ordering::equal},
        {"v2", "1.9", std::strong_ordering::greater},
        {"007", "7", std::strong_ordering::equal},
    };
    for (const auto& [a, b, order] : cases) {
        EXPECT_EQ(compare_loader_versions(a, b), order) << a << " vs " << b;
        // Comparing 0 with an ordering reverses it, so each row also checks the swapped arguments.
        EXPECT_EQ(compare_loader_versions(b, a), 0 <=> order) << b << " vs " << a;
    }
}

TEST(LoaderVersions, PrereleasesAreFoundByPlainSubstrings) {
    // The words are matched without regard to case and must be unbroken, so "r-c" does not count
    // as "rc".
    const std::pair<const char*, bool> cases[] = {
        {"21.0.0-beta", true}, {"1.21-RC1", true},     {"1.0-force", true},  // "rc" inside a word
        {"2.0-ALPHA", true},   {"3-Snapshot", true},   {"1.20.1-47.2.0", false},
        {"21.1.77", false},    {"r-c", false},
    };
    for (const auto& [version, prerelease] : cases) EXPECT_EQ(is_prerelease_version(version), prerelease) << version;
}

TEST(LoaderVersions, PickTheGreatestStableVersionWithThePrefix) {
    using List = std::vector<std::string>;
    // The dash in the prefix "1.20.1-" keeps out "1.20.10-1". An empty prefix lets the whole list
    // through.
    const std::tuple<List, std::string, std::optional<std::string>> cases[] = {
        {{"21.1.76", "21.1.77-beta", "20.4.10"}, "21.1.", "21.1.76"},
        {{"21.1.0-beta"}, "21.1.", "21.1.0-beta"},
        {{"21.1.76", "20.4.10"}, "22.", std::nullopt},
        {{}, "", std::nullopt},
        {{"21.1.9", "21.1.10", "21.1.2"}, "", "21.1.10"},
        {{"1.0-beta", "2.0-rc1"}, "", "2.0-rc1"},  // all prereleases: the greatest
        // Equal keys keep list order, so the later of two equals is the greater.
        {{"21.1.5-x", "21.1.5-y"}, "21.1.", "21.1.5-y"},
        {{"1.20.1-47.1.3", "1.20.1-47.1.106", "1.20.10-1"}, "1.20.1-", "1.20.1-47.1.106"},
    };
    for (const auto& [versions, prefix, picked] : cases) {
        EXPECT_EQ(pick_latest_stable_version(versions, prefix), picked) << prefix;
    }
}

TEST(LoaderVersions, NeoForgePrefixOfAMinecraftVersion) {
    // A leading "1." is dropped and a missing third part counts as 0, so "1.21" gives "21.0.".
    // Versions that start with another number keep all their parts, filled up to three. The final
    // dot stops "21.1." from matching 21.10. Any part that is empty or not a plain number gives no
    // prefix.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1.21.1", "21.1."},  {"1.21", "21.0."},         {"1.20.4", "20.4."},      {"26.1", "26.1.0."},
        {"26.1.2", "26.1.2."}, {"1.20.1", "20.1."},      {"1.21.1.5", "21.1."},    {"26", "26.0.0."},
        {"1", std::nullopt},  {"1.21-pre1", std::nullopt}, {"24w14a", std::nullopt}, {"1..2", std::nullopt},
        {"", std::nullopt},   {"1.21.", std::nullopt},   {" 1.21", std::nullopt},
    };
    for (const auto& [minecraft, prefix] : cases) EXPECT_EQ(neoforge_version_prefix(minecraft), prefix) << minecraft;
}

TEST(LoaderVersions, VersionsThatCannotNameAFileAreUnsafe) {
    EXPECT_TRUE(is_safe_loader_version("21.1.5"));
    EXPECT_TRUE(is_safe_loader_version("1.20.1-47.2.0"));
    // Slashes, a colon, a control character and a question mark each spoil a version on their own,
    // because the version becomes part of a path.
    for (const char* version : {"21.1.5/../../x", "21.1.\\x", "a:b", "x\ny", "21.1.5?"}) {
        EXPECT_FALSE(is_safe_loader_version(version)) << version;
    }
}

}  // namespace
}  // namespace ruvo::loaders

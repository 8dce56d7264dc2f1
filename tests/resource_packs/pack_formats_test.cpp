/*
 * Pins the lookups between game versions and pack format numbers, in both directions, and the
 * reading of format ranges from JSON. Version strings go in and a format or nothing comes out; the
 * table test then feeds each row's own ends back through the same lookup. The range tests collect
 * ranges from parsed JSON values and ask whether a version's format lies in one of them.
 */
#include "resource_packs/pack_formats.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo::resource_packs::pack_formats_test {

using Json = nlohmann::ordered_json;

TEST(PackFormatForVersion, ReadsReleasesAndRefusesTheRest) {
    struct Case {
        std::string_view version;
        std::optional<std::int32_t> format;
    };
    // Parts compare as numbers, so 1.21.10 gives 69 and is not read as 1.21.1. Text after a blank,
    // tab, "-" or "+" is ignored, but a leading blank is refused. 4294967296 is 2^32, so a part
    // that no longer fits 32 bits is refused instead of wrapping to 0.
    const Case cases[] = {
        {"1.21", 34},        {"1.21.0", 34},       {"1.21.10", 69},    {"1.21.11", 75},
        {"1.21.12", std::nullopt},                 {"1.8.9.5", 1},     {"1.8.10", std::nullopt},
        {"1.8", 1},          {"1.6", std::nullopt}, {"1.6.1", 1},      {"1.16", 5},
        {"1.20.4", 22},      {"26.1", 84},         {"26.1.1", 84},     {"26.1.5", 84},
        {"26.1.99", 84},     {"26.1.100", std::nullopt},               {"26.2", 88},
        {"26.3", 97},        {"26.4", std::nullopt}, {"27", std::nullopt},
        {"1.20.1 forge", 15}, {"1.20.1 OptiFine", 15}, {"1.21.4-rc1", 46}, {"1.21.4+build.7", 46},
        {"1.20.1\t", 15},    {" 1.20.1", std::nullopt}, {"24w14a", std::nullopt}, {"", std::nullopt},
        {"1..2", std::nullopt}, {"1.", std::nullopt}, {".5", std::nullopt},
        {"1.4294967296", std::nullopt},
    };
    for (const auto& [version, format] : cases) EXPECT_EQ(pack_format_for_version(version), format) << version;
}

TEST(PackFormatTable, EveryRowReadsItsOwnFormatAtBothEnds) {
    // The size check keeps the loop from passing on an empty table. The label check inside it
    // would fail if two rows with different last versions shared a format.
    ASSERT_EQ(pack_format_table().size(), 26u);
    for (const auto& row : pack_format_table()) {
        EXPECT_EQ(pack_format_for_version(row.first_version), row.format) << row.first_version;
        EXPECT_EQ(pack_format_for_version(row.last_version), row.format) << row.last_version;
        EXPECT_EQ(pack_format_label(row.format), std::string(row.last_version));
    }
}

TEST(PackFormatLabels, RowsRangesAndFormatsWithoutAVersion) {
    EXPECT_EQ(format_range_label(5, 5), "1.15\u20131.16.1");
    EXPECT_EQ(format_range_label(12, 12), "1.19.3");
    EXPECT_EQ(format_range_label(15, 15), "1.20\u20131.20.1");
    // A range label joins the first version of the low row to the last version of the high row. If
    // either end has no row, the numbers are shown instead: 12 has a version but 10 has none, so
    // 10 to 12 stays "format 10–12".
    EXPECT_EQ(format_range_label(18, 34), "1.20.2\u20131.21.1");
    EXPECT_EQ(format_range_label(10, 12), "format 10\u201312");
    EXPECT_EQ(format_range_label(11, 11), "format 11");
    EXPECT_EQ(format_range_label(-3, -1), "format -3\u2013-1");

    EXPECT_EQ(pack_format_label(1), "1.8.9");
    EXPECT_EQ(pack_format_label(84), "26.1.2");
    EXPECT_EQ(pack_format_label(10), std::nullopt);
    EXPECT_EQ(converter_version_label(64), "1.21.8");
    // Format 69 belongs to 1.21.10 in the version lookup, yet has no converter label, so the two
    // lookups must not be swapped.
    EXPECT_EQ(converter_version_label(69), std::nullopt);
    EXPECT_EQ(converter_version_label(10), std::nullopt);
}

TEST(DeclaredFormatRanges, EachJsonFormGivesItsRange) {
    struct Case {
        std::string_view json;
        std::vector<FormatRange> ranges;
    };
    // Ends are put in order, a list uses its first two numbers, and a nested list counts as its
    // first number. 4294967298 is 2^32 + 2 and keeps its low 32 bits, giving 2, whereas
    // 9223372036854775808 is one past the signed 64-bit maximum and gives no range.
    const Case cases[] = {
        {"15", {{15, 15}}},
        {"[34, 18]", {{18, 34}}},
        {"[46]", {{46, 46}}},
        {"[46, 55, 63]", {{46, 55}}},
        {"[]", {}},
        {"[[42], 46]", {{42, 46}}},
        {"[46, \"x\"]", {}},
        {R"({"min_inclusive": 55, "max_inclusive": 46})", {{46, 55}}},
        {R"({"min_inclusive": 55})", {}},
        {R"({"min_inclusive": 55, "max_inclusive": "60"})", {}},
        {"34.0", {}},
        {"-1", {{-1, -1}}},
        {"4294967298", {{2, 2}}},
        {"9223372036854775808", {}},
        {"\"34\"", {}},
        {"true", {}},
        {"null", {}},
    };
    for (const auto& [text, expected] : cases) {
        std::vector<FormatRange> ranges;
        collect_format_ranges(ranges, Json::parse(text));
        EXPECT_EQ(ranges, expected) << text;
    }
}

TEST(DeclaredFormatRanges, ARangeFitsAVersionOnlyWhenItHoldsItsFormat) {
    // 1.20.4 has format 22, which falls in the gap between 18 and 34. A version without a format
    // fits nothing.
    const std::vector<FormatRange> ranges{{15, 18}, {34, 34}};
    EXPECT_TRUE(is_format_compatible(ranges, "1.20.2"));
    EXPECT_TRUE(is_format_compatible(ranges, "1.21.1"));
    EXPECT_FALSE(is_format_compatible(ranges, "1.20.4"));
    EXPECT_FALSE(is_format_compatible(ranges, "1.21.12"));
    EXPECT_FALSE(is_format_compatible(ranges, ""));
    EXPECT_FALSE(is_format_compatible({}, "1.21.1"));
    // 1.8.9 has format 1, which lies between -5 and 100 only if the bounds are compared as signed
    // numbers.
    const std::vector<FormatRange> negative{{-5, 100}};
    EXPECT_TRUE(is_format_compatible(negative, "1.8.9"));
}

}  // namespace ruvo::resource_packs::pack_formats_test

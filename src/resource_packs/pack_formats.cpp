/*
 * Maps game versions to resource-pack formats and back through one fixed table. A version is cut
 * down to its release numbers and compared with each row's bounds; labels go the other way, from a
 * format to its row's versions. The JSON functions turn the different ways of declaring formats
 * into FormatRange values, which is_format_compatible then tests against the format found for a
 * version. Nothing here keeps state between calls.
 */
#include "resource_packs/pack_formats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/text/utf8.hpp"

namespace ruvo::resource_packs {

namespace pack_formats_detail {

// Rows ascend by format, and their version ranges must not overlap. The array size has to match
// the number of rows: a larger one would add rows with empty versions, and parse_numbers gives no
// value for those, although its result is dereferenced below. Some formats, such as 10 and 11,
// have no row.
constexpr std::array<PackFormatRow, 26> format_rows{{
    {1, "1.6.1", "1.8.9"},     {2, "1.9", "1.10.2"},      {3, "1.11", "1.12.2"},     {4, "1.13", "1.14.4"},
    {5, "1.15", "1.16.1"},     {6, "1.16.2", "1.16.5"},   {7, "1.17", "1.17.1"},     {8, "1.18", "1.18.2"},
    {9, "1.19", "1.19.2"},     {12, "1.19.3", "1.19.3"},  {13, "1.19.4", "1.19.4"},  {15, "1.20", "1.20.1"},
    {18, "1.20.2", "1.20.2"},  {22, "1.20.3", "1.20.4"},  {32, "1.20.5", "1.20.6"},  {34, "1.21", "1.21.1"},
    {42, "1.21.2", "1.21.3"},  {46, "1.21.4", "1.21.4"},  {55, "1.21.5", "1.21.5"},  {63, "1.21.6", "1.21.6"},
    {64, "1.21.7", "1.21.8"},  {69, "1.21.9", "1.21.10"}, {75, "1.21.11", "1.21.11"}, {84, "26.1", "26.1.2"},
    {88, "26.2", "26.2"},      {97, "26.3", "26.3"},
}};

constexpr std::int32_t last_converter_format = 64;
// Later point releases of 26.1 are expected to keep its format, so its row reaches 26.1.99.
constexpr std::int32_t open_ended_format = 84;
constexpr std::string_view open_ended_upper = "26.1";

using VersionNumbers = std::vector<std::uint32_t>;

// "1.20.5" as 1, 20, 5; nothing for an empty part or one past 32 bits.
std::optional<VersionNumbers> parse_numbers(std::string_view text) {
    VersionNumbers numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The end check refuses a part that is only partly a number, such as "5x", where
        // from_chars stops at the x. "1.20." ends in an empty part and is refused too.
        if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
        numbers.push_back(value);
        if (dot == std::string_view::npos) return numbers;
        start = dot + 1;
    }
}

// Number by number over the longer list, a missing number counting as 0.
int compare_numbers(const VersionNumbers& a, const VersionNumbers& b) {
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t x = i < a.size() ? a[i] : 0;
        const std::uint32_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// The row's last version with one more number, 99, so that 1.8.9.2 still reads format 1.
VersionNumbers upper_bound_of(const PackFormatRow& row) {
    // Dereferenced unchecked: every version in the table must be dotted numbers only.
    auto numbers = *parse_numbers(row.format == open_ended_format ? open_ended_upper : row.last_version);
    numbers.push_back(99);
    return numbers;
}

const PackFormatRow* row_of(std::int32_t format) {
    const auto found = std::ranges::find(format_rows, format, &PackFormatRow::format);
    return found == format_rows.end() ? nullptr : &*found;
}

// Keeps the low 32 bits, so 4294967297 becomes 1, while a value above the signed 64-bit maximum
// gives nothing. The unsigned case is tested first because is_number_integer() is true for
// unsigned values too. A float such as 15.0 is not an integer here and gives nothing.
std::optional<std::int32_t> integer_low_bits(const nlohmann::ordered_json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    }
    if (value.is_number_integer()) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    }
    return std::nullopt;
}

// Puts a reversed pair in order, so 34 and 15 become 15 to 34 and low <= high holds.
void append_ordered(std::vector<FormatRange>& ranges, std::int32_t a, std::int32_t b) {
    ranges.push_back({std::min(a, b), std::max(a, b)});
}

}  // namespace pack_formats_detail

using namespace pack_formats_detail;

std::span<const PackFormatRow> pack_format_table() { return format_rows; }

std::optional<std::int32_t> pack_format_for_version(std::string_view version) {
    const std::size_t cut = version.find_first_of(" +-");
    const std::string_view release = core::trim_white_space(version.substr(0, cut));
    if (release.empty()) return std::nullopt;
    // A snapshot id such as "24w14a" holds a letter and stops here.
    if (!std::ranges::all_of(release, [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) return std::nullopt;
    const auto numbers = parse_numbers(release);
    if (!numbers) return std::nullopt;
    for (auto row = format_rows.rbegin(); row != format_rows.rend(); ++row) {
        if (compare_numbers(*parse_numbers(row->first_version), *numbers) <= 0 &&
            compare_numbers(upper_bound_of(*row), *numbers) >= 0) {
            return row->format;
        }
    }
    return std::nullopt;
}

std::optional<std::string> pack_format_label(std::int32_t format) {
    const auto* row = row_of(format);
    if (row == nullptr) return std::nullopt;
    return std::string(row->last_version);
}

std::optional<std::string> converter_version_label(std::int32_t format) {
    if (format < 1 || format > last_converter_format) return std::nullopt;
    return pack_format_label(format);
}

std::string format_range_label(std::int32_t lowest, std::int32_t highest) {
    const auto* low_row = row_of(lowest);
    const auto* high_row = row_of(highest);
    if (low_row != nullptr && high_row != nullptr) {
        // True when the range covers a single version: 12 to 12 gives "1.19.3". Formats 22 to 22
        // still give both ends, 1.20.3 and 1.20.4. If only one end has a row, as with 15 to 16,
        // the label falls back to the format numbers.
        if (low_row->first_version == high_row->last_version) return std::string(low_row->first_version);
        return fmt::format("{}\u2013{}", low_row->first_version, high_row->last_version);
    }
    if (lowest == highest) return fmt::format("format {}", lowest);
    return fmt::format("format {}\u2013{}", lowest, highest);
}

std::optional<std::int32_t> json_format_number(const nlohmann::ordered_json& value) {
    if (value.is_array()) {
        if (value.empty()) return std::nullopt;
        // Recursion takes the first element at any depth, so [[15], 3] gives 15.
        return json_format_number(value.front());
    }
    return integer_low_bits(value);
}

void collect_format_ranges(std::vector<FormatRange>& ranges, const nlohmann::ordered_json& value) {
    if (value.is_array()) {
        if (value.empty()) return;
        const auto first = json_format_number(value[0]);
        // [15] counts as 15 to 15. From two elements on, the first two are the bounds and later
        // ones are ignored; if either is not a format number, nothing is added.
        if (value.size() == 1) {
            if (first) ranges.push_back({*first, *first});
            return;
        }
        const auto second = json_format_number(value[1]);
        if (first && second) append_ordered(ranges, *first, *second);
        return;
    }
    if (value.is_object()) {
        const auto min = value.find("min_inclusive");
        const auto max = value.find("max_inclusive");
        // Both bounds are needed; an object with only one declares no range. Each bound may itself
        // be an array, of which the first element counts.
        if (min == value.end() || max == value.end()) return;
        const auto low = json_format_number(*min);
        const auto high = json_format_number(*max);
        if (low && high) append_ordered(ranges, *low, *high);
        return;
    }
    if (const auto number = integer_low_bits(value)) ranges.push_back({*number, *number});
}

bool is_format_compatible(std::span<const FormatRange> ranges, std::string_view version) {
    const auto target = pack_format_for_version(version);
    if (!target) return false;
    // Both ends are inclusive: 1.21.1 reads format 34 and fits a range of 15 to 34. An empty list
    // of ranges fits no version.
    return std::ranges::any_of(ranges, [&](const FormatRange& r) { return r.low <= *target && *target <= r.high; });
}

}  // namespace ruvo::resource_packs

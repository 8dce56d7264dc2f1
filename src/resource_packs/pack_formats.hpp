#pragma once
// Which resource-pack format each game version reads, how packs declare the formats they were
// made for, and the labels the player sees for a format or a range of formats.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ruvo::resource_packs {

// An inclusive range of formats, low <= high.
struct FormatRange {
    std::int32_t low = 0;
    std::int32_t high = 0;
    bool operator==(const FormatRange&) const = default;
};

// One format with the first and the last game version that read it.
struct PackFormatRow {
    std::int32_t format;
    std::string_view first_version;
    std::string_view last_version;
};

// Oldest format first.
std::span<const PackFormatRow> pack_format_table();

// The format a game version reads: "1.21.4-pre1" and "1.20.1 forge" count as their release;
// snapshot ids and versions outside the table have none.
std::optional<std::int32_t> pack_format_for_version(std::string_view version);

// The last game version of the format's row.
std::optional<std::string> pack_format_label(std::int32_t format);
// The same, for the formats the converter tool knows (up to 64) only.
std::optional<std::string> converter_version_label(std::int32_t format);
// "1.20–1.21.1", "1.19.3", or "format 10–12" / "format 11" where a format has no row.
std::string format_range_label(std::int32_t lowest, std::int32_t highest);

// A format number from JSON: an integer (its low 32 bits), or the first element of an array.
std::optional<std::int32_t> json_format_number(const nlohmann::ordered_json& value);
// Appends the range a value declares (n, [a, b], {"min_inclusive", "max_inclusive"}), if any.
void collect_format_ranges(std::vector<FormatRange>& ranges, const nlohmann::ordered_json& value);

// Whether the version's format lies in one of the ranges; false when the version has no format.
bool is_format_compatible(std::span<const FormatRange> ranges, std::string_view version);

}  // namespace ruvo::resource_packs

#pragma once
// The entry the pack list shows for one pack: title, description and cover from its pack.mcmeta
// and pack.png (read with fixed ceilings, never changed), the formats it declares and whether
// they fit the chosen game version, its converted copies and the note of its last failed
// conversion.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "resource_packs/converted_copies.hpp"
#include "resource_packs/pack_formats.hpp"

namespace ruvo::resource_packs {

inline constexpr std::uint64_t max_mcmeta_bytes = 512 * 1024;
inline constexpr std::uint64_t max_cover_bytes = 4 * 1024 * 1024;

struct PackSummary {
    std::string name;
    std::string title;
    std::string description;
    std::optional<std::string> cover_png_base64;
    std::optional<std::int32_t> pack_format;  // the highest declared
    std::string format_label;
    bool compatible = false;
    std::string display_version;
    bool convertible = false;
    std::vector<ConvertedCopy> copies;
    std::optional<std::string> error;
    bool enabled = false;  // set by the listing from options.txt
};

constexpr auto json_fields(json::For<PackSummary>) {
    return json::record<PackSummary>(
        "PackSummary", json::field("name", &PackSummary::name), json::field("title", &PackSummary::title),
        json::field("description", &PackSummary::description),
        json::field("coverPngBase64", &PackSummary::cover_png_base64),
        json::field("packFormat", &PackSummary::pack_format), json::field("formatLabel", &PackSummary::format_label),
        json::field("compatible", &PackSummary::compatible),
        json::field("displayVersion", &PackSummary::display_version),
        json::field("convertible", &PackSummary::convertible), json::field("copies", &PackSummary::copies),
        json::field("error", &PackSummary::error), json::field("enabled", &PackSummary::enabled));
}

inline constexpr std::string_view unknown_format_label = "Unknown format";

// The summary of the pack `name` in `pack_folder`; `game_version` may be empty. Fails when the
// pack cannot be resolved, fingerprinted or opened, or its pack.mcmeta is too large or no JSON.
Result<PackSummary> read_pack_metadata(const std::filesystem::path& game_dir,
                                       const std::filesystem::path& pack_folder, std::string_view name,
                                       std::string_view game_version);

// Every format range a pack.mcmeta document declares, in the pack's own order.
std::vector<FormatRange> declared_format_ranges(const nlohmann::ordered_json& document);

// "pack.mcmeta: " and the parser's message with its line and column.
std::string mcmeta_parse_error(std::string_view parser_message);

}  // namespace ruvo::resource_packs

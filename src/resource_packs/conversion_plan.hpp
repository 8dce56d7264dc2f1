#pragma once
// Which packs of the game directory need a converted copy for one game version, and with which
// pair of versions the converter tool is to be run. A problem with one pack is written into its
// listing entry; only a listing that cannot be built fails the planning.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "resource_packs/pack_listing.hpp"

namespace ruvo::resource_packs {

// The converter tool's newest game version; formats above its range are handed to it as this.
inline constexpr std::string_view converter_newest_version = "1.21.8";
inline constexpr std::int32_t converter_newest_format = 64;

struct ConversionJob {
    std::string pack_name;
    std::string fingerprint;
    std::string from_version;
    std::string to_version;
    std::string mc_version;
    std::int32_t target_format = 0;
    bool approximate = false;  // the converter stops short of mc_version; the copy's format is set after

    // Equal versions: the copy only needs its pack format rewritten.
    bool needs_converter() const { return from_version != to_version; }
    bool operator==(const ConversionJob&) const = default;
};

struct ConversionPlan {
    ResourcePackListing listing;
    std::vector<ConversionJob> jobs;
    bool converter_needed = false;
};

struct NothingToConvert {};
using PackPlanOutcome = std::variant<NothingToConvert, std::string, ConversionJob>;

// One listing entry: nothing to do, an error text for the entry, or its job. A version that
// fails the game-version rule plans nothing, since it would name files in the store.
PackPlanOutcome plan_pack_conversion(const std::filesystem::path& game_dir, const PackSummary& entry,
                                     std::string_view mc_version);

// Automatic: every pack that does not fit and has neither a copy nor a deletion marker.
// Explicit (automatic false, `only` named): that pack even when it fits, its marker lifted.
Result<ConversionPlan> plan_resource_pack_conversions(const std::filesystem::path& game_dir,
                                                      const std::string& mc_version, bool automatic,
                                                      const std::optional<std::string>& only);

}  // namespace ruvo::resource_packs

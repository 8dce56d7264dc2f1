/*
 * Decides per pack whether one game version needs a converted copy, and turns each need into a
 * job. The batch function builds the listing, runs every selected entry through the automatic or
 * the explicit planner, then sorts outcomes into entry errors and jobs. The explicit planner does
 * its own checks, lifts the deletion marker and ends in the automatic planner, so both build jobs
 * in one place. Neither runs the converter; the only thing changed on disk here is that marker.
 */
#include "resource_packs/conversion_plan.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_formats.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace conversion_plan_detail {

bool has_copy_for(const PackSummary& entry, std::string_view mc_version) {
    return std::ranges::any_of(entry.copies, [&](const ConvertedCopy& copy) { return copy.mc_version == mc_version; });
}

std::string no_format_error(std::string_view mc_version) {
    return fmt::format("Minecraft {} has no known resource-pack format.", mc_version);
}

// The converter's "--from": the label of the declared format, or its newest version above its range.
Result<std::string> from_version_of(const PackSummary& entry, std::int32_t declared) {
    // Format 64 still goes through the label lookup; 65 and above become "1.21.8". With a declared
    // format of 70 and a target of 75 both sides give "1.21.8", so needs_converter() is false and
    // only the pack format is rewritten.
    if (declared > converter_newest_format) return std::string(converter_newest_version);
    if (auto label = converter_version_label(declared)) return *label;
    return fail(fmt::format("{} uses pack format {}, which the converter does not know.", entry.title, declared));
}

Result<std::string> to_version_of(std::string_view mc_version, std::int32_t target) {
    if (target > converter_newest_format) return std::string(converter_newest_version);
    if (auto label = converter_version_label(target)) return *label;
    return fail(fmt::format("Minecraft {} uses pack format {}, which the converter does not know.", mc_version,
                            target));
}

// An explicit request lifts the player's earlier deletion of this version's copy.
void lift_deleted_marker(const fs::path& game_dir, const std::string& fingerprint, std::string_view mc_version) {
    auto store = conversion_store_dir(game_dir, fingerprint);
    if (!store) return;
    std::error_code ignored;
    // A marker that is not there is no error. One that cannot be removed still stands when
    // plan_pack_conversion looks for it, and the plan then ends with nothing to convert.
    fs::remove(*store / fmt::format("{}.deleted", mc_version), ignored);
}

PackPlanOutcome plan_explicit(const fs::path& game_dir, const PackSummary& entry, std::string_view mc_version) {
    if (!entry.convertible || has_copy_for(entry, mc_version)) return NothingToConvert{};
    if (!pack_format_for_version(mc_version)) return no_format_error(mc_version);
    // Must come before the marker is touched, because the version becomes part of a file name
    // there.
    if (!is_valid_mc_version(mc_version)) return NothingToConvert{};
    // A working copy takes the forced flag, so the listing entry handed back to the caller keeps
    // its real compatibility.
    PackSummary working = entry;
    working.compatible = false;
    auto path = resolve_pack_path(pack_folder(game_dir), entry.name);
    if (!path) return path.error();
    auto fingerprint = cached_pack_fingerprint(game_dir, entry.name, *path);
    if (!fingerprint) return fingerprint.error();
    // Has to happen before the call below, which plans nothing while the marker exists.
    lift_deleted_marker(game_dir, *fingerprint, mc_version);
    return plan_pack_conversion(game_dir, working, mc_version);
}

}  // namespace conversion_plan_detail

using namespace conversion_plan_detail;

// The checks that need only the entry and the version come first, so a pack with nothing to do is
// never resolved or fingerprinted.
PackPlanOutcome plan_pack_conversion(const fs::path& game_dir, const PackSummary& entry, std::string_view mc_version) {
    if (entry.compatible || has_copy_for(entry, mc_version) || !entry.convertible) return NothingToConvert{};
    if (!is_valid_mc_version(mc_version)) return NothingToConvert{};
    const auto target = pack_format_for_version(mc_version);
    // A pack that declares no format, or a game version without a known one, is passed over
    // silently here; plan_explicit reports the unknown version itself before it gets this far.
    if (!target || !entry.pack_format) return NothingToConvert{};
    auto from = from_version_of(entry, *entry.pack_format);
    if (!from) return from.error();
    auto to = to_version_of(mc_version, *target);
    if (!to) return to.error();
    // The format the converter really arrives at. For a target of 70, to is "1.21.8"; if that
    // version maps to 64, then 64 != 70 and the job is marked approximate. It must be read before
    // to is moved into the job.
    const std::int32_t reached = pack_format_for_version(*to).value_or(converter_newest_format);
    auto path = resolve_pack_path(pack_folder(game_dir), entry.name);
    if (!path) return path.error();
    auto fingerprint = cached_pack_fingerprint(game_dir, entry.name, *path);
    if (!fingerprint) return fingerprint.error();
    if (copy_deleted_marker_exists(game_dir, *fingerprint, mc_version)) return NothingToConvert{};
    return ConversionJob{.pack_name = entry.name,
                         .fingerprint = std::move(*fingerprint),
                         .from_version = std::move(*from),
                         .to_version = std::move(*to),
                         .mc_version = std::string(mc_version),
                         .target_format = *target,
                         .approximate = reached != *target};
}

Result<ConversionPlan> plan_resource_pack_conversions(const fs::path& game_dir, const std::string& mc_version,
                                                      bool automatic, const std::optional<std::string>& only) {
    auto listing = build_resource_pack_listing(game_dir, mc_version);
    if (!listing) return std::unexpected(listing.error());
    ConversionPlan plan{.listing = std::move(*listing)};
    // A listing with a notice is returned as it is, with no jobs and no entry errors added.
    if (plan.listing.notice) return plan;
    for (PackSummary& entry : plan.listing.packs) {
        // A name that matches no entry gives an empty job list, not a failure.
        if (only && entry.name != *only) continue;
        PackPlanOutcome outcome = automatic ? plan_pack_conversion(game_dir, entry, mc_version)
                                            : plan_explicit(game_dir, entry, mc_version);
        // The entry is a reference into plan.listing, so the text reaches the caller with the
        // listing, and the remaining packs are still planned.
        if (auto* error = std::get_if<std::string>(&outcome)) entry.error = std::move(*error);
        if (auto* job = std::get_if<ConversionJob>(&outcome)) plan.jobs.push_back(std::move(*job));
    }
    // One job with differing versions is enough; with no jobs, or only format rewrites, this stays
    // false.
    plan.converter_needed = std::ranges::any_of(plan.jobs, &ConversionJob::needs_converter);
    return plan;
}

}  // namespace ruvo::resource_packs

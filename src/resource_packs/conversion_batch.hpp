#pragma once
// Carrying out planned conversions, one pack after the other under one process-wide lock: each
// copy is built from a copy of the pack in the sandbox (or only has its format rewritten), and
// reaches its name in the conversion store only when the pack is still the one planned. The
// pack folder itself is only read. A newer request moves the conversion generation on, and the
// batch stops before its next pack.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "resource_packs/conversion_plan.hpp"
#include "resource_packs/converter_run.hpp"
#include "resource_packs/pack_listing.hpp"

namespace ruvo::resource_packs {

inline constexpr std::string_view progress_event = "resource-pack-progress";
inline constexpr std::string_view converting_message = "Converting\u2026";
inline constexpr std::string_view ready_message = "Ready";

struct ConverterLimits {
    std::chrono::milliseconds time_limit = converter_time_limit;
    std::chrono::milliseconds poll_interval = converter_poll_interval;
};

// Blocks; answers the listing of the active game directory afterwards, "superseded" set when
// the generation moved on. A failed pack is recorded in its "<version>.error" and never fails
// the batch; only the final listing can.
Result<ResourcePackListing> run_conversion_batch(core::AppHandle& app, const std::string& mc_version,
                                                 std::uint64_t generation, const std::vector<ConversionJob>& jobs,
                                                 const std::optional<std::filesystem::path>& jar,
                                                 ConverterLimits limits = {});

// {"message":…,"packName":…} to every window; a failed send is dropped.
void emit_resource_pack_progress(core::AppHandle& app, std::string_view pack_name, std::string_view message);

// Renames the partial file onto the copy; an existing copy is kept and the partial file dropped.
Result<void> move_copy_into_place(const std::filesystem::path& partial, const std::filesystem::path& copy);

// "Converted with ResourcePackConverter up to 1.21.8, then the copy's pack format was set to {}."
std::string approximate_copy_note(std::int32_t target_format);

// The job's CopySidecar, created now, in one write.
Result<void> write_copy_sidecar(const std::filesystem::path& path, const ConversionJob& job,
                                const std::optional<std::string>& note);

// Deletes "<version>.error" of the pack's store folder; never fails.
void clear_conversion_error(const std::filesystem::path& game_dir, std::string_view fingerprint,
                            std::string_view mc_version);

}  // namespace ruvo::resource_packs

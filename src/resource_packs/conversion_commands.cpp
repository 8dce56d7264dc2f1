/*
 * Takes the automatic, explicit and delete commands from their arguments to a pack listing. Both
 * conversion commands take a new generation, plan, get the converter jar if the plan needs it and
 * hand the jobs to run_conversion_batch. An error before the batch ends the command, whereas a
 * failed job inside it does not. Deletion takes no generation; it leaves a marker file that a
 * conversion job looks for before it builds and again before it installs.
 */
#include "resource_packs/conversion_commands.hpp"

#include <fstream>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/folders.hpp"
#include "resource_packs/conversion_generation.hpp"
#include "resource_packs/conversion_plan.hpp"
#include "resource_packs/converter_jar.hpp"
#include "resource_packs/copy_sidecar.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace conversion_commands_detail {

// The jar only when some job runs the converter, so rewrite-only runs never download it.
Result<std::optional<fs::path>> converter_jar_for_plan(core::AppHandle& app, const ConversionPlan& plan) {
    // An empty optional is a success: the jobs of such a plan only rewrite the pack format and
    // never ask for the jar.
    if (!plan.converter_needed) return std::optional<fs::path>{};
    auto jar = ensure_converter_jar(&app);
    if (!jar) return std::unexpected(jar.error());
    return std::optional<fs::path>(std::move(*jar));
}

// Runs before a generation is taken or a file is touched, so bad arguments do not supersede a run
// under way. With both wrong, the pack name's error is the one returned.
Result<void> check_copy_arguments(std::string_view pack_name, std::string_view mc_version) {
    if (!is_valid_pack_name(pack_name)) return fail(std::string(invalid_pack_name_error));
    if (!is_valid_mc_version(mc_version)) return fail(std::string(invalid_mc_version_error));
    return {};
}

Result<void> write_marker_file(const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return os_error();
    out << deleted_marker_text;
    out.close();
    if (!out) return os_error();
    return {};
}

void remove_store_file(const fs::path& path) {
    std::error_code ignored;
    // The error_code overload does not throw, and a file that is already missing is no error to
    // it.
    fs::remove(path, ignored);
}

}  // namespace conversion_commands_detail

using namespace conversion_commands_detail;

Result<ResourcePackListing> ensure_resource_pack_conversions_with(core::AppHandle& app, const std::string& mc_version,
                                                                  const ConverterLimits& limits) {
    // Taken before planning, so older runs are superseded even when this plan fails or turns out
    // empty.
    const std::uint64_t generation = begin_resource_pack_conversion();
    auto plan = plan_resource_pack_conversions(settings::active_game_dir(&app), mc_version, true, std::nullopt);
    if (!plan) return std::unexpected(plan.error());
    if (resource_pack_conversion_superseded(generation) || plan->jobs.empty()) {
        // The counter is read again rather than reusing the result above, so a plan without jobs
        // is also marked if a newer run began in between.
        plan->listing.superseded = resource_pack_conversion_superseded(generation);
        return std::move(plan->listing);
    }
    auto jar = converter_jar_for_plan(app, *plan);
    if (!jar) return std::unexpected(jar.error());
    // Getting the jar may take long enough for a newer run to begin. The listing is then built
    // anew, as the plan's may be out of date, and the flag can be set outright because the counter
    // only grows.
    if (resource_pack_conversion_superseded(generation)) {
        auto listing = build_resource_pack_listing(settings::active_game_dir(&app), mc_version);
        if (listing) listing->superseded = true;
        return listing;
    }
    return run_conversion_batch(app, mc_version, generation, plan->jobs, *jar, limits);
}

Result<ResourcePackListing> ensure_resource_pack_conversions(core::AppHandle& app, std::string mc_version) {
    return ensure_resource_pack_conversions_with(app, mc_version, {});
}

Result<ResourcePackListing> convert_resource_pack_with(core::AppHandle& app, const std::string& pack_name,
                                                       const std::string& mc_version, const ConverterLimits& limits) {
    if (auto checked = check_copy_arguments(pack_name, mc_version); !checked) return std::unexpected(checked.error());
    const std::uint64_t generation = begin_resource_pack_conversion();
    auto plan = plan_resource_pack_conversions(settings::active_game_dir(&app), mc_version, false, pack_name);
    if (!plan) return std::unexpected(plan.error());
    if (plan->jobs.empty()) return std::move(plan->listing);
    auto jar = converter_jar_for_plan(app, *plan);
    if (!jar) return std::unexpected(jar.error());
    // There is no generation check after planning here; the batch makes one before its first job,
    // so a run overtaken while getting the jar converts nothing.
    return run_conversion_batch(app, mc_version, generation, plan->jobs, *jar, limits);
}

Result<ResourcePackListing> convert_resource_pack(core::AppHandle& app, std::string pack_name, std::string mc_version) {
    return convert_resource_pack_with(app, pack_name, mc_version, {});
}

Result<ResourcePackListing> delete_resource_pack_copy(std::string pack_name, std::string mc_version) {
    if (auto checked = check_copy_arguments(pack_name, mc_version); !checked) return std::unexpected(checked.error());
    return delete_converted_copy(settings::active_game_dir(), pack_name, mc_version);
}

Result<ResourcePackListing> delete_converted_copy(const fs::path& game_dir, const std::string& pack_name,
                                                  const std::string& mc_version) {
    // The copy's path is derived from the pack's fingerprint, so the pack itself must be resolved
    // and fingerprinted first. If either fails, the command ends with nothing deleted.
    auto pack = resolve_pack_path(pack_folder(game_dir), pack_name);
    if (!pack) return std::unexpected(pack.error());
    auto fingerprint = cached_pack_fingerprint(game_dir, pack_name, *pack);
    if (!fingerprint) return std::unexpected(fingerprint.error());
    auto copy = converted_copy_path(game_dir, *fingerprint, mc_version);
    if (!copy) return std::unexpected(copy.error());
    auto store_root = create_and_resolve_folder(conversion_store_root(game_dir));
    if (!store_root) return std::unexpected(store_root.error());
    std::error_code ec;
    if (fs::exists(*copy, ec)) {
        // Tested against the resolved store root before the removal, so a path that leads
        // elsewhere ends the command with the file still there.
        if (!is_inside_folder(*store_root, *copy)) return fail("Refusing to delete a file outside the conversion store.");
        // remove returns false without an error when the file vanished after the exists check, and
        // that counts as deleted.
        if (!fs::remove(*copy, ec) && ec) return os_error(ec.value());
    }
    const fs::path folder = copy->parent_path();
    if (folder.empty()) return fail("Missing conversion folder.");
    remove_store_file(folder / copy_sidecar_file_name(mc_version));
    remove_store_file(folder / fmt::format("{}.error", mc_version));
    // Unlike the two removals above, a failure here is returned: without the marker the next
    // automatic run would make the copy again. It is written even when there was no copy to
    // delete.
    if (auto marked = write_deleted_marker(game_dir, *fingerprint, mc_version); !marked) {
        return std::unexpected(marked.error());
    }
    return build_resource_pack_listing(game_dir, mc_version);
}

Result<void> write_deleted_marker(const fs::path& game_dir, std::string_view fingerprint, std::string_view mc_version) {
    if (!is_valid_mc_version(mc_version)) return fail(std::string(invalid_mc_version_error));
    auto store = conversion_store_dir(game_dir, fingerprint);
    if (!store) return std::unexpected(store.error());
    return write_marker_file(*store / fmt::format("{}.deleted", mc_version));
}

}  // namespace ruvo::resource_packs

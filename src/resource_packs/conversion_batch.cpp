/*
 * Runs planned conversion jobs in turn under one process-wide mutex and answers with a listing
 * built afterwards. A job that runs ends in a progress event, either the ready message or its
 * error text, and the error is also written to a file in the pack's store folder. The functions
 * after the batch serve a single job: they put its copy in place, describe it in a sidecar and
 * clear an earlier error.
 */
#include "resource_packs/conversion_batch.hpp"

#include <chrono>
#include <fstream>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "resource_packs/conversion_generation.hpp"
#include "resource_packs/conversion_job.hpp"
#include "resource_packs/copy_sidecar.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace conversion_batch_detail {

// One batch at a time in the whole process; the guard frees it on every way out, throws included.
std::mutex& conversion_mutex() {
    // Built on the first call, which C++ makes thread-safe for a local static.
    static std::mutex mutex;
    return mutex;
}

Result<void> write_store_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return os_error();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the check below.
    out.close();
    if (!out) return os_error();
    return {};
}

// Only a valid version names a file, so no error text lands outside the pack's store folder.
void record_conversion_error(core::AppHandle& app, const ConversionJob& job, const std::string& error) {
    if (!is_valid_mc_version(job.mc_version)) return;
    auto store = conversion_store_dir(settings::active_game_dir(&app), job.fingerprint);
    // Without a store folder the error is not kept on disk, but the batch still sends it as
    // progress.
    if (!store) return;
    (void)write_store_text(*store / fmt::format("{}.error", job.mc_version), error);
}

Result<ResourcePackListing> batch_listing(core::AppHandle& app, const std::string& mc_version,
                                          std::uint64_t generation) {
    auto listing = build_resource_pack_listing(settings::active_game_dir(&app), mc_version);
    if (!listing) return listing;
    // Compared after the listing is built, so a request that arrives meanwhile still marks it
    // superseded.
    listing->superseded = resource_pack_conversion_superseded(generation);
    return listing;
}

}  // namespace conversion_batch_detail

using namespace conversion_batch_detail;

Result<ResourcePackListing> run_conversion_batch(core::AppHandle& app, const std::string& mc_version,
                                                 std::uint64_t generation, const std::vector<ConversionJob>& jobs,
                                                 const std::optional<fs::path>& jar, ConverterLimits limits) {
    // This can wait for another batch to finish. The generation is checked after the lock is
    // taken, so a batch overtaken while waiting starts no job.
    std::lock_guard lock(conversion_mutex());
    for (const ConversionJob& job : jobs) {
        // Checked between jobs, not within one: if a newer request comes during the second of
        // three jobs, the second finishes and the third never starts.
        if (resource_pack_conversion_superseded(generation)) break;
        emit_resource_pack_progress(app, job.pack_name, converting_message);
        auto outcome = run_conversion_job(app, job, jar, limits);
        if (outcome) {
            emit_resource_pack_progress(app, job.pack_name, ready_message);
            continue;
        }
        record_conversion_error(app, job, outcome.error());
        emit_resource_pack_progress(app, job.pack_name, outcome.error());
    }
    return batch_listing(app, mc_version, generation);
}

void emit_resource_pack_progress(core::AppHandle& app, std::string_view pack_name, std::string_view message) {
    // nlohmann's object keeps its keys sorted, so "message" comes first.
    const nlohmann::json payload = {{"packName", pack_name}, {"message", message}};
    (void)app.emit(progress_event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Result<void> move_copy_into_place(const fs::path& partial, const fs::path& copy) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link also counts as an existing copy.
    // Without this test, a rename on POSIX would replace the existing file.
    if (fs::exists(fs::symlink_status(copy, ec))) {
        fs::remove(partial, ec);
        return {};
    }
    fs::rename(partial, copy, ec);
    if (ec) return os_error(ec.value());
    return {};
}

std::string approximate_copy_note(std::int32_t target_format) {
    return fmt::format("Converted with ResourcePackConverter up to {}, then the copy's pack format was set to {}.",
                       converter_newest_version, target_format);
}

Result<void> write_copy_sidecar(const fs::path& path, const ConversionJob& job, const std::optional<std::string>& note) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // A clock set before 1970 gives a negative count, which is stored as 0.
    const CopySidecar sidecar{.created_unix = now < 0 ? 0 : static_cast<std::int64_t>(now),
                              .from_version = job.from_version,
                              .to_version = job.to_version,
                              .note = note};
    return write_store_text(path, copy_sidecar_text(sidecar));
}

void clear_conversion_error(const fs::path& game_dir, std::string_view fingerprint, std::string_view mc_version) {
    // The version becomes part of the name of the file to delete, so an invalid one stops here.
    if (!is_valid_mc_version(mc_version)) return;
    auto store = conversion_store_dir(game_dir, fingerprint);
    if (!store) return;
    std::error_code ignored;
    fs::remove(*store / fmt::format("{}.error", mc_version), ignored);
}

}  // namespace ruvo::resource_packs

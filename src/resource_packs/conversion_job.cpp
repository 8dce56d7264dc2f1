/*
 * Builds one converted copy of a pack under a partial name and installs it only if the pack still
 * has the planned fingerprint. A format-only job writes the partial file straight from the pack;
 * the others copy the pack into a sandbox, run the Java converter there and zip its output. The
 * fingerprint and the deletion marker are each checked before the build and again after it.
 * Converter runs for a game directory share its sandbox and reset it, so jobs must not overlap;
 * the lock in run_conversion_batch keeps them apart.
 */
#include "resource_packs/conversion_job.hpp"

#include <fstream>
#include <future>
#include <system_error>

#include "core/read_file.hpp"
#include "resource_packs/conversion_sandbox.hpp"
#include "resource_packs/copy_sidecar.hpp"
#include "resource_packs/converter_java.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_folder_zip.hpp"
#include "resource_packs/pack_format_rewrite.hpp"
#include "resource_packs/pack_import.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace conversion_job_detail {

// game_dir and pack are set first; copy and partial stay empty until the job knows that a copy has
// to be built.
struct JobPaths {
    fs::path game_dir;
    fs::path pack;
    fs::path copy;
    fs::path partial;
};

bool is_zip_pack_file(const fs::path& path) {
    std::error_code ec;
    // Follows symlinks, so a link to a zip counts as a zip. Whatever is not a regular file takes
    // the folder route in the callers.
    return fs::is_regular_file(path, ec);
}

void drop_partial_file(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

void reset_sandbox_quietly(const fs::path& game_dir) { (void)reset_conversion_sandbox(game_dir); }

Result<void> write_mcmeta_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return os_error();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return os_error();
    return {};
}

Result<void> copy_into_sandbox(const fs::path& pack, const fs::path& target) {
    if (!is_zip_pack_file(pack)) return copy_pack_folder(pack, target);
    std::error_code ec;
    fs::copy_file(pack, target, ec);
    if (ec) return os_error(ec.value());
    return {};
}

// The new text is complete in memory before the file is opened for writing, so a pack.mcmeta whose
// rewrite fails is left as it was.
Result<void> set_output_format(const fs::path& mcmeta, std::int32_t target_format) {
    auto bytes = core::read_file_bytes(mcmeta);
    if (!bytes) return os_error(bytes.error());
    auto rewritten = set_pack_format_in_mcmeta(*bytes, target_format);
    if (!rewritten) return std::unexpected(rewritten.error());
    return write_mcmeta_bytes(mcmeta, *rewritten);
}

// The converter's output, checked and packed into the partial file.
Result<void> convert_in_sandbox(core::AppHandle& app, const ConversionJob& job, const JobPaths& paths,
                                const fs::path& jar, const ConverterLimits& limits) {
    // An earlier run may have ended with files still in the sandbox, and find_converter_output
    // must not meet them.
    auto sandbox = reset_conversion_sandbox(paths.game_dir);
    if (!sandbox) return std::unexpected(sandbox.error());
    if (auto copied = copy_into_sandbox(paths.pack, *sandbox / job.pack_name); !copied) return copied;
    auto java = find_converter_java(app);
    if (!java) return std::unexpected(java.error());
    if (auto ran = run_resource_pack_converter(*java, jar, *sandbox, job.from_version, job.to_version,
                                               limits.time_limit, limits.poll_interval);
        !ran) {
        reset_sandbox_quietly(paths.game_dir);
        return ran;
    }
    auto output = find_converter_output(*sandbox);
    if (!output) return std::unexpected(output.error());
    // The path was found after an outside program wrote to the folder, so it is tested before
    // anything is read or rewritten through it.
    if (!is_inside_folder(*sandbox, *output)) {
        reset_sandbox_quietly(paths.game_dir);
        return fail("Converter output left the sandbox.");
    }
    const fs::path mcmeta = *output / "pack.mcmeta";
    // symlink_status does not follow links, so a pack.mcmeta that is a symlink is refused.
    // Otherwise the format rewrite below could write through it to a file outside the sandbox.
    if (std::error_code ec; !fs::is_regular_file(fs::symlink_status(mcmeta, ec))) {
        reset_sandbox_quietly(paths.game_dir);
        return fail("Converter output has no pack.mcmeta.");
    }
    // An approximate job has a target beyond the converter's newest version, so the output's
    // format is set to the target by hand.
    if (job.approximate) {
        if (auto set = set_output_format(mcmeta, job.target_format); !set) return set;
    }
    if (auto packed = zip_pack_folder(*output, paths.partial, false, job.target_format); !packed) return packed;
    reset_sandbox_quietly(paths.game_dir);
    return {};
}

Result<void> build_partial(core::AppHandle& app, const ConversionJob& job, const JobPaths& paths,
                           const std::optional<fs::path>& jar, const ConverterLimits& limits) {
    // A format-only job needs neither jar nor sandbox. A zip and a folder take different routes,
    // but both end as a zip in the partial file.
    if (!job.needs_converter()) {
        if (is_zip_pack_file(paths.pack)) return copy_zip_pack_with_format(paths.pack, paths.partial, job.target_format);
        return zip_pack_folder(paths.pack, paths.partial, true, job.target_format);
    }
    if (!jar) return fail("ResourcePackConverter jar is missing.");
    return convert_in_sandbox(app, job, paths, *jar, limits);
}

Result<std::string> full_fingerprint(const fs::path& pack) {
    return is_zip_pack_file(pack) ? fingerprint_pack_file(pack) : fingerprint_pack_folder(pack);
}

Result<void> check_unchanged_before(const Result<std::string>& before, const ConversionJob& job) {
    if (!before) return std::unexpected(before.error());
    if (*before != job.fingerprint) {
        return fail("The resource pack changed before conversion started. Original was left untouched.");
    }
    return {};
}

// A copy named 1.21.8.zip gives 1.21.8.zip.partial. Both are in one folder, so the later rename
// does not cross file systems.
fs::path partial_path_of(fs::path copy) { return copy.replace_extension("zip.partial"); }

// A rewrite reads the whole pack as the first fingerprint does, so both run at once; a pack that
// changed before the start still ends the job with its text, and the partial file goes.
Result<void> build_rewrite_beside_fingerprint(core::AppHandle& app, const ConversionJob& job, JobPaths& paths,
                                              const std::optional<fs::path>& jar, const ConverterLimits& limits) {
    paths.partial = partial_path_of(paths.copy);
    drop_partial_file(paths.partial);
    // The task borrows paths.pack by reference. That holds because get() waits for it below, and
    // if the build throws, the destructor of a future from std::async waits too.
    auto pending = std::async(std::launch::async, [&pack = paths.pack] { return full_fingerprint(pack); });
    auto built = build_partial(app, job, paths, jar, limits);
    // Judged before the build's own result: when the pack has changed, that is the error to
    // report, whatever the build said.
    if (auto unchanged = check_unchanged_before(pending.get(), job); !unchanged) {
        drop_partial_file(paths.partial);
        return unchanged;
    }
    return built;
}

Result<void> install_copy(const ConversionJob& job, const JobPaths& paths) {
    // The rename comes first, so no sidecar is written for a copy that could not be put in place.
    // The earlier error is cleared only once both steps have succeeded.
    if (auto moved = move_copy_into_place(paths.partial, paths.copy); !moved) return moved;
    auto store = conversion_store_dir(paths.game_dir, job.fingerprint);
    if (!store) return std::unexpected(store.error());
    const auto note = job.approximate ? std::optional(approximate_copy_note(job.target_format)) : std::nullopt;
    if (auto written = write_copy_sidecar(*store / copy_sidecar_file_name(job.mc_version), job, note); !written) {
        return written;
    }
    clear_conversion_error(paths.game_dir, job.fingerprint, job.mc_version);
    return {};
}

}  // namespace conversion_job_detail

using namespace conversion_job_detail;

Result<void> run_conversion_job(core::AppHandle& app, const ConversionJob& job, const std::optional<fs::path>& jar,
                                const ConverterLimits& limits) {
    if (!is_valid_mc_version(job.mc_version)) return fail(std::string(invalid_mc_version_error));
    JobPaths paths{.game_dir = settings::active_game_dir(&app)};
    auto pack = resolve_pack_path(pack_folder(paths.game_dir), job.pack_name);
    if (!pack) return std::unexpected(pack.error());
    paths.pack = *pack;
    // A deletion marker ends the job as a success, so the batch records no error for it.
    if (copy_deleted_marker_exists(paths.game_dir, job.fingerprint, job.mc_version)) return {};
    auto copy = converted_copy_path(paths.game_dir, job.fingerprint, job.mc_version);
    std::error_code ec;
    // False both when a copy exists and when its path could not be made; the else branch tells the
    // two apart, after the fingerprint check.
    const bool copy_missing = copy && !fs::exists(fs::symlink_status(*copy, ec));
    if (copy_missing && !job.needs_converter()) {
        paths.copy = *copy;
        if (auto built = build_rewrite_beside_fingerprint(app, job, paths, jar, limits); !built) return built;
    } else {
        // Done before the build rather than beside it, so a changed pack does not cost a converter
        // run.
        if (auto unchanged = check_unchanged_before(full_fingerprint(paths.pack), job); !unchanged) return unchanged;
        if (!copy) return std::unexpected(copy.error());
        if (!copy_missing) return {};
        paths.copy = *copy;
        paths.partial = partial_path_of(paths.copy);
        drop_partial_file(paths.partial);
        if (auto built = build_partial(app, job, paths, jar, limits); !built) return built;
    }
    auto after = pack_fingerprint(paths.pack);
    if (!after) {
        drop_partial_file(paths.partial);
        return std::unexpected(after.error());
    }
    // A pack edited during the build may have left old and new content mixed in the partial file,
    // so it is dropped rather than installed under the old fingerprint.
    if (*after != job.fingerprint) {
        drop_partial_file(paths.partial);
        return fail("The original resource pack changed during conversion and was not replaced. The new copy "
                    "was discarded.");
    }
    // delete_converted_copy does not take the batch lock, so the player may have deleted this copy
    // during the build. Installing it now would bring it back.
    if (copy_deleted_marker_exists(paths.game_dir, job.fingerprint, job.mc_version)) {
        drop_partial_file(paths.partial);
        return {};
    }
    return install_copy(job, paths);
}

}  // namespace ruvo::resource_packs

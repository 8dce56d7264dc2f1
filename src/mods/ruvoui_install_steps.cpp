/*
 * Carries one install through three blocking steps that share a RuvoUiInstall value. Preparation
 * refuses a bad name, address or digest before it creates the mods folder, then works out the
 * target, state key and cache entry. The decision loads the stored record, tries to repair the
 * target locally, and ends with either a reason to download or a finished result. Placing a
 * download verifies the temporary file, swaps it in and checks it again on disk. Both successful
 * paths write the cache and then the record last, and a failure of either write is logged without
 * failing the install.
 */
#include "mods/ruvoui_install_steps.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "mods/basics/mods_folder.hpp"
#include "mods/basics/ruvoui_cache.hpp"
#include "mods/ruvoui_decision.hpp"
#include "mods/ruvoui_events.hpp"
#include "mods/ruvoui_files.hpp"
#include "mods/ruvoui_sources.hpp"
#include "mods/ruvoui_state.hpp"
#include "settings/instances.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

namespace ruvoui_install_detail {

// Absent text and text that normalize_sha256 rejects both give nullopt, and two such values would
// compare equal in needs_digest_check. prepare_ruvoui_install rules that out for the request by
// refusing one without a usable digest.
std::optional<std::string> normalized_digest(const std::optional<std::string>& text) {
    return text ? normalize_sha256(*text) : std::nullopt;
}

// The caller supplies both dates because the paths differ: a kept jar carries its earlier download
// time over, a new one gets the current time.
RuvoUiInstallState record_for(const RuvoUiInstall& install, std::optional<std::string> last_updated,
                              std::optional<std::string> downloaded_at) {
    return RuvoUiInstallState{.version = install.request.version,
                              .last_updated = std::move(last_updated),
                              .uploaded_at = std::nullopt,
                              .downloaded_at = std::move(downloaded_at),
                              .filename = install.request.filename,
                              .minecraft = install.state_key,
                              .source = std::string(ruvoui_source),
                              .sha256 = install.request.sha256};
}

// The jar is already in place when this runs, so a failed write costs no more than a log line.
// With no record to load next time, needs_digest_check asks for a hash of the jar.
void save_record(const RuvoUiInstall& install, const RuvoUiInstallState& record) {
    if (auto written = write_ruvoui_install_state(install.app, install.mods_folder, record); !written) {
        emit_mods_log(*install.app, fmt::format("Warnung: Installationsstand konnte nicht gespeichert werden: {}",
                                                written.error()));
    }
}

void refresh_cache(const RuvoUiInstall& install) {
    // The cache is optional: without an entry the install goes on, and repair_from_folder_or_cache
    // skips its cache branch too.
    if (!install.cache_entry) return;
    if (auto cached = update_ruvoui_cache(*install.cache_entry, install.request, install.target); !cached) {
        emit_mods_log(*install.app,
                      fmt::format("Warnung: RuvoUI-Cache konnte nicht aktualisiert werden: {}", cached.error()));
    }
}

// A jar of another interface-mod name moves onto a missing or wrong-sized target, and the cache
// fills a target still missing; each only with the request's digest, so an old jar is never
// renamed to the new name. True when the target now holds such a jar.
bool repair_from_folder_or_cache(const RuvoUiInstall& install) {
    bool verified = false;
    // A target whose size already passes is left alone and the function returns false, which
    // leaves the question of its bytes to the digest check in decide_ruvoui_install.
    if (!ruvoui_file_size_ok(install.target, install.request)) {
        if (const auto found = find_matching_ruvoui_jar(install.mods_folder, install.request)) {
            move_ruvoui_into_place(*found, install.target);
            verified = true;
        }
    }
    // The target is measured again, so the cache is used only when the folder gave no jar or the
    // move did not land.
    if (!ruvoui_file_size_ok(install.target, install.request) && install.cache_entry &&
        restore_ruvoui_from_cache(*install.cache_entry, install.request, install.target)) {
        emit_mods_log(*install.app, fmt::format("RuvoUI für Minecraft {} aus dem Cache wiederhergestellt",
                                                install.request.minecraft));
        verified = true;
    }
    // The flag alone is not enough: it is set after the move without looking at its outcome, and
    // this last size check turns a move that did not land back into false.
    return verified && ruvoui_file_size_ok(install.target, install.request);
}

// The sizes and dates say nothing about the bytes: without a record that names this digest
// the jar is hashed before it may stay.
bool needs_digest_check(const std::optional<RuvoUiInstallState>& prev, const RuvoUiExternalSpec& request) {
    if (!prev) return true;
    // Both sides are normalised because the record keeps the digest as the request spelled it; two
    // spellings that normalise alike need no new hash.
    return normalized_digest(prev->sha256) != normalized_digest(request.sha256);
}

// Finishes the path without a download: clears the other jars, refreshes the cache, settles the
// dates and rewrites the record. The rewrite stores the current request's digest, which lets the
// next decision for the same digest skip the hash.
RuvoUiEnsureResult keep_current_jar(const RuvoUiInstall& install, const std::optional<RuvoUiInstallState>& prev) {
    // The requested name is passed so that the jar being kept outlives the sweep;
    // place_ruvoui_download passes nullopt instead.
    remove_old_ruvoui_jars(install.mods_folder, install.request.filename);
    refresh_cache(install);
    // The request's date wins. Without one the record's time is used, trimmed; a time of only
    // spaces counts as none and leaves the date empty.
    std::optional<std::string> last_updated = install.request.last_updated;
    if (!last_updated && prev) {
        if (const auto& time = ruvoui_record_time(*prev)) {
            const std::string_view trimmed = core::trim_white_space(*time);
            if (!trimmed.empty()) last_updated = std::string(trimmed);
        }
    }
    // Nothing was downloaded here, so the earlier time is carried over, and a jar kept without a
    // record has no download time.
    std::optional<std::string> downloaded_at = prev ? prev->downloaded_at : std::nullopt;
    // The dates are copied into the record, since the result below still needs them and moves them
    // out.
    save_record(install, record_for(install, last_updated, downloaded_at));
    emit_mods_log(*install.app, "Lokale Installation aktuell");
    return RuvoUiEnsureResult{.status = RuvoUiStatus::up_to_date,
                              .filename = install.request.filename,
                              .version = install.request.version,
                              .error = std::nullopt,
                              .last_updated = std::move(last_updated),
                              .downloaded_at = std::move(downloaded_at)};
}

std::uint64_t size_or_zero(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // On an error file_size returns the largest value of its type, which would otherwise go out as
    // the downloaded byte count.
    return ec ? 0 : size;
}

// For failures after the old jar has been cleared. The target and its record go together, so no
// later decision can rely on a record whose jar did not pass. The text is logged before it is
// moved into the result.
RuvoUiEnsureResult fail_and_forget(const RuvoUiInstall& install, std::string error) {
    remove_file_quietly(install.target);
    remove_ruvoui_install_state(install.app, install.mods_folder, install.state_key);
    emit_mods_log(*install.app, error);
    return failed_ruvoui_result(install.request, std::move(error));
}

// Rename, else copy; the error text of the copy when both fail.
Result<void> move_download_onto_target(const fs::path& temporary, const fs::path& target) {
    std::error_code renamed;
    fs::rename(temporary, target, renamed);
    if (!renamed) return {};
    // A rename cannot cross file systems, so a download on another volume has to be copied. The
    // temporary file is removed whether or not the copy works; a partial target left by a failed
    // copy is deleted by fail_and_forget.
    std::error_code copied;
    fs::copy_file(temporary, target, fs::copy_options::overwrite_existing, copied);
    remove_file_quietly(temporary);
    if (!copied) return {};
    return fail(fmt::format("Could not move RuvoUI into mods folder: {} / {}", os_error_text(renamed.value()),
                            os_error_text(copied.value())));
}

}  // namespace ruvoui_install_detail

// Echoes the requested version but gives no file name, so a failed answer does not point at a jar.
RuvoUiEnsureResult failed_ruvoui_result(const RuvoUiExternalSpec& request, std::string error) {
    return RuvoUiEnsureResult{.status = RuvoUiStatus::failed,
                              .filename = std::nullopt,
                              .version = request.version,
                              .error = std::move(error),
                              .last_updated = std::nullopt,
                              .downloaded_at = std::nullopt};
}

// The returned value holds a plain pointer to the app, which must outlive it, and its own copy of
// the request.
Result<RuvoUiInstall> prepare_ruvoui_install(core::AppHandle& app, std::string_view folder,
                                             const RuvoUiExternalSpec& request) {
    // The name is joined as given, so it must be a plain file name as it stands, not only
    // once trimmed: "ruvoui.jar " would be a file no loader reads.
    const bool plain_name = core::trim_white_space(request.filename) == request.filename &&
                            core::is_safe_file_name(request.filename);
    if (!is_safe_ruvoui_filename(request.filename) || !plain_name) return fail("Unsafe RuvoUI filename");
    if (auto address = check_ruvoui_download_url(request.url); !address) return fail(std::move(address.error()));
    // The digest is mandatory because the later steps decide by it whether a found, cached or
    // downloaded jar is the requested one.
    if (!request.sha256 || !normalize_sha256(*request.sha256)) return fail("RuvoUI download refused: missing SHA256");
    auto mods_folder = resolve_mods_folder(settings::active_game_dir(&app), folder);
    if (!mods_folder) return fail(std::move(mods_folder.error()));
    std::error_code ec;
    // An existing folder is no error here, so repeated installs pass.
    fs::create_directories(*mods_folder, ec);
    if (ec) return fail(fmt::format("Could not create mods folder: {}", os_error_text(ec.value())));
    RuvoUiInstall install{.app = &app,
                          .request = request,
                          .state_key = ruvoui_state_key(request),
                          .mods_folder = *mods_folder,
                          .target = *mods_folder / request.filename,
                          .cache_entry = std::nullopt};
    install.cache_entry = ruvoui_cache_entry_dir(ruvoui_cache_dir(&app), install.state_key);
    return install;
}

// Exactly one of reason and kept is set on return; prev holds whatever record was loaded in both
// cases.
RuvoUiVerdict decide_ruvoui_install(const RuvoUiInstall& install) {
    namespace detail = ruvoui_install_detail;
    RuvoUiVerdict verdict;
    verdict.prev = load_ruvoui_install_state(install.app, install.mods_folder, install.state_key);
    bool verified = false;
    // Repairs come before the reason is asked for, so a jar recovered locally can still spare the
    // download. They are skipped when the request is newer than the record.
    if (!is_ruvoui_api_newer(verdict.prev, install.request)) verified = detail::repair_from_folder_or_cache(install);
    if (auto reason = ruvoui_refresh_reason(verdict.prev, install.request, install.target)) {
        verdict.reason = std::string(*reason);
        return verdict;
    }
    // The hash reads the whole file, so it stands last in the condition. A jar just repaired by
    // digest skips it, as does one whose record names the same digest; a jar without a record is
    // hashed, and a mismatch asks for a download.
    if (!verified && detail::needs_digest_check(verdict.prev, install.request) &&
        !ruvoui_file_matches(install.target, install.request)) {
        verdict.reason = std::string(ruvoui_reason_broken);
        return verdict;
    }
    verdict.kept = detail::keep_current_jar(install, verdict.prev);
    return verdict;
}

// Takes over the temporary file: each path either moves it onto the target or asks for its
// removal. The order matters, as older jars are swept only after the download has passed
// verification.
RuvoUiEnsureResult place_ruvoui_download(const RuvoUiInstall& install, const fs::path& temporary,
                                         const std::string& sha256) {
    namespace detail = ruvoui_install_detail;
    core::AppHandle& app = *install.app;
    if (auto verified = verify_ruvoui_download(temporary, install.request, sha256); !verified) {
        remove_file_quietly(temporary);
        // A target that still is the requested jar survives a bad download.
        std::error_code ec;
        // An error from exists reads as absent, and the target is then left alone.
        if (fs::exists(install.target, ec) && !ruvoui_file_matches(install.target, install.request)) {
            remove_file_quietly(install.target);
        }
        emit_mods_log(app, fmt::format("Validierung fehlgeschlagen: {}", verified.error()));
        return failed_ruvoui_result(install.request, std::move(verified.error()));
    }
    emit_mods_log(app, "Download validiert (SHA256)");
    for (const auto& name : remove_old_ruvoui_jars(install.mods_folder, std::nullopt)) {
        emit_mods_log(app, fmt::format("Alte RuvoUI-Datei entfernt: {}", name));
    }
    // From here on the previous jar is gone, so both failures below also drop the record through
    // fail_and_forget.
    remove_file_quietly(install.target);
    if (auto moved = detail::move_download_onto_target(temporary, install.target); !moved) {
        return detail::fail_and_forget(install, std::move(moved.error()));
    }
    // The first check covered the temporary file; this one covers the bytes at the final path,
    // which may have come from a copy.
    if (!ruvoui_file_matches(install.target, install.request)) {
        return detail::fail_and_forget(install, "RuvoUI file failed final integrity check");
    }
    detail::refresh_cache(install);
    // Taken once, so the record and the answer carry the same time.
    std::string downloaded_at = utc_now_rfc3339();
    detail::save_record(install, detail::record_for(install, install.request.last_updated, downloaded_at));
    emit_mods_log(app, fmt::format("RuvoUI {} installiert ({})", install.request.version, install.request.filename));
    // The byte count is measured on the installed jar. The total comes from known_size, so a
    // requested size of 0 is sent as null, and progress is 1.0 whatever the sizes say.
    emit_ruvoui_progress(app, RuvoUiProgressPayload{.phase = RuvoUiPhase::done,
                                                    .filename = install.request.filename,
                                                    .version = install.request.version,
                                                    .downloaded = detail::size_or_zero(install.target),
                                                    .total = install.request.known_size(),
                                                    .progress = 1.0F});
    return RuvoUiEnsureResult{.status = RuvoUiStatus::installed,
                              .filename = install.request.filename,
                              .version = install.request.version,
                              .error = std::nullopt,
                              .last_updated = install.request.last_updated,
                              .downloaded_at = std::move(downloaded_at)};
}

}  // namespace ruvo::mods

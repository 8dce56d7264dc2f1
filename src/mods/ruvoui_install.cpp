/*
 * Runs one installation from folder and request to a result: prepare, lock, decide, and download
 * and place if the present jar cannot stay. ensure_ruvoui_external wraps this in a launch
 * preparation, which supplies the stop signal. Blocking steps run on download threads through
 * small job objects, while the coroutine keeps the data they point to. Two locks, by key and by
 * folder, are held from before the decision until the end. Cancellation is returned as an error,
 * whereas failures to prepare or download become a result that describes them.
 */
#include "mods/ruvoui_install.hpp"

#include <system_error>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "launch/basics/preparation_scope.hpp"
#include "mods/ruvoui_decision.hpp"
#include "mods/ruvoui_download.hpp"
#include "mods/ruvoui_events.hpp"
#include "mods/ruvoui_files.hpp"
#include "mods/ruvoui_install_steps.hpp"
#include "mods/ruvoui_locks.hpp"
#include "mods/ruvoui_sources.hpp"
#include "versions/files/download_threads.hpp"

namespace ruvo::mods {
namespace ruvoui_install_run_detail {

// The blocking steps as named types, never lambdas, across the awaits.
struct PrepareJob {
    // The job only borrows: `folder` and `request` live in the frame of install_ruvoui_external
    // and must not change until the await ends.
    core::AppHandle* app;
    const std::string* folder;
    const RuvoUiExternalSpec* request;
    Result<RuvoUiInstall> operator()(std::stop_token) const { return prepare_ruvoui_install(*app, *folder, *request); }
};

struct DecideJob {
    const RuvoUiInstall* install;
    RuvoUiVerdict operator()(std::stop_token) const { return decide_ruvoui_install(*install); }
};

struct PlaceJob {
    const RuvoUiInstall* install;
    const RuvoUiDownload* download;
    RuvoUiEnsureResult operator()(std::stop_token) const {
        return place_ruvoui_download(*install, download->temporary, download->sha256);
    }
};

// Owns its data, unlike the jobs above, and hands copies to each call, so the coroutine it starts
// does not depend on this object for its arguments.
struct InstallWork {
    std::shared_ptr<core::AppHandle> app;
    std::string folder;
    RuvoUiExternalSpec spec;
    boost::asio::awaitable<Result<RuvoUiEnsureResult>> operator()(launch::LaunchStop stop) const {
        return install_ruvoui_external(app, folder, spec, std::move(stop));
    }
};

// A size of 1024 reads "Some(1024)", an absent one "None".
std::string size_debug_text(const std::optional<std::uint64_t>& size) {
    return size ? fmt::format("Some({})", *size) : std::string("None");
}

void announce_download(core::AppHandle& app, const RuvoUiExternalSpec& request, std::string_view reason) {
    emit_mods_log(app, ruvoui_reason_log_line(reason));
    emit_mods_log(app, fmt::format("Lade RuvoUI {} herunter (last_updated={}, size={})", request.version,
                                   request.last_updated.value_or("—"), size_debug_text(request.size)));
    emit_ruvoui_mods_progress(app, fmt::format("Downloading {}", request.filename), 0.85F);
}

std::uint64_t size_or_zero(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // On an error file_size returns the largest possible number, which would otherwise be reported
    // as the downloaded amount.
    return ec ? 0 : size;
}

// Stage 4b up to the verification; the temporary file is the caller's to remove.
boost::asio::awaitable<Result<RuvoUiEnsureResult>> download_and_place(std::shared_ptr<core::AppHandle> app,
                                                                      const RuvoUiInstall& install,
                                                                      std::filesystem::path temporary,
                                                                      launch::LaunchStop stop) {
    co_await boost::asio::this_coro::throw_if_cancelled(false);
    Result<RuvoUiDownload> download =
        co_await download_ruvoui_jar(app, install.mods_folder, temporary, install.request, stop);
    // Stands before the look at `download`, so a stop wins over both outcomes: a failed transfer
    // is not reported as a failure, and a finished one is not placed.
    if (auto open = launch::check_launch_cancelled(stop); !open) co_return fail(open.error());
    if (!download) {
        emit_mods_log(*app, fmt::format("Download fehlgeschlagen: {}", download.error()));
        // The failure is a value here, not an error of the outer Result; callers have to look into
        // the result to see it.
        co_return failed_ruvoui_result(install.request, std::move(download.error()));
    }
    // Sent before the placing step, since that blocks on a download thread and the display would
    // otherwise still show the download phase.
    emit_ruvoui_progress(*app, RuvoUiProgressPayload{.phase = RuvoUiPhase::verify,
                                                     .filename = install.request.filename,
                                                     .version = install.request.version,
                                                     .downloaded = size_or_zero(download->temporary),
                                                     .total = install.request.known_size(),
                                                     .progress = 1.0F});
    const PlaceJob place{.install = &install, .download = &*download};
    RuvoUiEnsureResult placed = co_await versions::on_download_thread<RuvoUiEnsureResult>(place);
    co_return placed;
}

}  // namespace ruvoui_install_run_detail

boost::asio::awaitable<Result<RuvoUiEnsureResult>> install_ruvoui_external(std::shared_ptr<core::AppHandle> app,
                                                                           std::string folder,
                                                                           RuvoUiExternalSpec request,
                                                                           launch::LaunchStop stop) {
    namespace detail = ruvoui_install_run_detail;
    // Cancelled awaits end with a text, never an exception through these frames.
    co_await boost::asio::this_coro::throw_if_cancelled(false);
    const detail::PrepareJob prepare{.app = app.get(), .folder = &folder, .request = &request};
    Result<RuvoUiInstall> install = co_await versions::on_download_thread<Result<RuvoUiInstall>>(prepare);
    // Without an install there is no prepared request, so the result is built from the caller's
    // own.
    if (!install) co_return failed_ruvoui_result(request, std::move(install.error()));

    // Key first, then folder, in every call, so two calls never wait for each other crosswise.
    // The folder is keyed by its resolved path: two spellings of one folder share a lock.
    const auto key_lock = ruvoui_key_lock(install->state_key);
    // The lock variables are declared before their guards and are thus destroyed after them.
    const auto folder_lock = ruvoui_folder_lock(normalize_folder_key(install->mods_folder.string()));
    // Waiting suspends the coroutine and blocks no thread. A guard without its lock means the wait
    // was cancelled, and nothing has been touched in that case.
    core::AsyncLock::Guard key_held = co_await key_lock->lock_or_cancelled();
    if (!key_held.owns_lock()) co_return launch::launch_cancelled();
    core::AsyncLock::Guard folder_held = co_await folder_lock->lock_or_cancelled();
    if (!folder_held.owns_lock()) co_return launch::launch_cancelled();
    // The wait for the locks may have been long, so the stop is asked again before work begins.
    if (auto open = launch::check_launch_cancelled(stop); !open) co_return fail(open.error());

    const detail::DecideJob decide{.install = &*install};
    // Decided only under both locks: a call that waited for another one sees the jar that one
    // installed and can keep it.
    RuvoUiVerdict verdict = co_await versions::on_download_thread<RuvoUiVerdict>(decide);
    if (verdict.kept) co_return std::move(*verdict.kept);
    if (auto open = launch::check_launch_cancelled(stop); !open) co_return fail(open.error());

    // Relies on decide_ruvoui_install setting a reason whenever it keeps nothing.
    detail::announce_download(*app, install->request, *verdict.reason);
    remove_dead_ruvoui_temporaries(install->mods_folder, install->request.filename);
    // Named once, so that all attempts and the final removal mean the same file.
    const std::filesystem::path temporary = ruvoui_temporary_path(install->mods_folder, install->request.filename);
    // `*install` is passed by reference, which holds because this frame waits until the inner
    // coroutine has ended.
    Result<RuvoUiEnsureResult> outcome = co_await detail::download_and_place(app, *install, temporary, stop);
    // Whatever happened, the temporary file does not outlive the call.
    remove_file_quietly(temporary);
    // The guards are released on return, folder before key, and by then the temporary file has
    // been removed.
    co_return outcome;
}

boost::asio::awaitable<Result<RuvoUiEnsureResult>> ensure_ruvoui_external(
    std::shared_ptr<core::AppHandle> app, std::string folder, RuvoUiExternalSpec spec,
    std::optional<std::uint64_t> preparation_generation) {
    // A named object in this frame, so it lives until the awaited preparation has finished.
    const ruvoui_install_run_detail::InstallWork work{
        .app = std::move(app), .folder = std::move(folder), .spec = std::move(spec)};
    Result<RuvoUiEnsureResult> outcome = co_await launch::run_in_launch_preparation(preparation_generation, work);
    co_return outcome;
}

}  // namespace ruvo::mods

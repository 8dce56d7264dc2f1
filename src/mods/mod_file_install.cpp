/*
 * Brings a mods folder in line with a request: the folder is created and cleaned, then the files
 * are handled one after another in request order, each ending as cached, installed or failed.
 * Blocking disk work goes to the pool through the *_on_pool helpers, and the stop is looked at
 * again when it returns. A cancel or an unsafe name ends the whole install with an error, while a
 * failed download is only noted and the loop goes on. install_mod_files wraps all this in
 * InstallWork, which the launch preparation scope runs with its own stop.
 */
#include "mods/mod_file_install.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/json/json.hpp"
#include "core/names.hpp"
#include "core/runtime_asio.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "mods/basics/mods_folder.hpp"
#include "mods/mod_file_check.hpp"
#include "mods/mod_folder_cleaning.hpp"
#include "settings/instances.hpp"
#include "versions/files/download_file.hpp"

namespace ruvo::mods {

namespace mod_file_install_detail {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// The folder after cleaning, with what clean_mods_folder returned as removed.
struct PreparedFolder {
    fs::path path;
    std::vector<std::string> removed;
};

Result<PreparedFolder> resolve_create_and_clean(const fs::path& game_dir, const ModInstallRequest& request) {
    auto folder = resolve_mods_folder(game_dir, request.folder);
    if (!folder) return fail(std::move(folder.error()));
    std::error_code ec;
    // A folder that already exists is no error here. It must exist before the cleaning and the
    // downloads use it.
    fs::create_directories(*folder, ec);
    if (ec) return os_error(ec.value());
    // The rules only point into the request, which has to outlive the cleaning call.
    const FolderCleaning rules{.files = &request.files, .keep = &request.keep, .preserve_ruvoui = request.preserve_ruvoui};
    return PreparedFolder{*folder, clean_mods_folder(*folder, rules)};
}

// Not coroutines: the jobs' lambdas never become part of a coroutine frame. What they point at
// lives in the awaiting frame, which waits for them to return.
asio::awaitable<Result<PreparedFolder>> prepare_folder_on_pool(const fs::path& game_dir,
                                                               const ModInstallRequest& request) {
    return core::await_blocking([game_dir = &game_dir, request = &request] {
        return resolve_create_and_clean(*game_dir, *request);
    });
}

asio::awaitable<bool> file_is_valid_on_pool(const fs::path& target, const ModFileSpec& spec,
                                            const launch::LaunchStop& stop) {
    return core::await_blocking([target = &target, spec = &spec, stop = &stop] {
        return mod_file_is_valid(*target, spec->sha1, *stop);
    });
}

asio::awaitable<fs::path> active_game_dir_on_pool(const core::AppHandle* app) {
    return core::await_blocking([app] { return settings::active_game_dir(app); });
}

// The share of files already dealt with before this one: of 4 files, index 0 gives 0.0 and index 3
// gives 0.75, so 1.0 is left to the closing message. The max keeps a count of zero from dividing
// by zero.
float progress_fraction(std::size_t index, std::size_t count) {
    return static_cast<float>(index) / static_cast<float>(std::max<std::size_t>(count, 1));
}

// The result of the send is dropped, so a progress message that fails to go out does not stop an
// install.
void send_progress(core::AppHandle& app, std::string message, float progress) {
    (void)app.emit(mods_progress_event, json::write_record_compact(ModProgressPayload{std::move(message), progress}));
}

// The line is sent as a JSON string, which escapes quotes and backslashes in file names and error
// texts.
void send_log_line(core::AppHandle& app, const std::string& line) {
    (void)app.emit(mods_log_event, json::dump_compact(line));
}

// The scope's work; a named type, never a lambda, across the scope's awaits.
struct InstallWork {
    std::shared_ptr<core::AppHandle> app;
    ModInstallRequest request;
    // Not a coroutine itself: it copies the handle and the request into the parameters of the
    // static `run`, so the running coroutine never refers back to this object.
    asio::awaitable<Result<ModInstallResult>> operator()(launch::LaunchStop stop) const {
        return run(app, request, std::move(stop));
    }
    static asio::awaitable<Result<ModInstallResult>> run(std::shared_ptr<core::AppHandle> app,
                                                        ModInstallRequest request, launch::LaunchStop stop) {
        const fs::path game_dir = co_await active_game_dir_on_pool(app.get());
        // Only moved-from values cross the await: g++ 12 may destroy a call's argument copies
        // there twice, and a copied handle would then be released once too often.
        std::shared_ptr<core::AppHandle> handle = app;
        core::http::HttpClient client = core::http::shared_http_client();
        // A const path cannot be moved from, so this copy exists to be moved into the call.
        fs::path folder = game_dir;
        Result<ModInstallResult> result = co_await install_mod_files_in_folder(
            std::move(handle), std::move(client), std::move(folder), std::move(request), std::move(stop));
        co_return result;
    }
};

}  // namespace mod_file_install_detail

boost::asio::awaitable<Result<ModInstallResult>> install_mod_files_in_folder(std::shared_ptr<core::AppHandle> app,
                                                                             core::http::HttpClient client,
                                                                             std::filesystem::path game_dir,
                                                                             ModInstallRequest request,
                                                                             launch::LaunchStop stop) {
    namespace detail = mod_file_install_detail;
    // A stopped scope ends this by its text, never by an exception through these frames.
    co_await boost::asio::this_coro::throw_if_cancelled(false);
    // Resolving, creating and cleaning are one job on the pool, and any failure there ends the
    // install before the first file.
    Result<detail::PreparedFolder> prepared = co_await detail::prepare_folder_on_pool(game_dir, request);
    if (!prepared) co_return fail(std::move(prepared.error()));
    // The blocking steps cannot be abandoned where they wait, so a cancel that came meanwhile is
    // honoured as soon as they return, before anything more is sent.
    if (auto live = launch::check_launch_cancelled(stop); !live) co_return fail(std::move(live.error()));

    ModInstallResult result;
    result.removed = std::move(prepared->removed);
    const std::size_t count = request.files.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ModFileSpec& spec = request.files[i];
        // Catches a cancel that came during the previous turn's download even when that download
        // still succeeded.
        if (auto live = launch::check_launch_cancelled(stop); !live) co_return fail(std::move(live.error()));
        // Tested before the name is joined to the folder. An unsafe name ends the install at its
        // turn, and files from earlier turns stay on disk.
        if (auto safe = core::validate_file_name(spec.filename); !safe) co_return fail(std::move(safe.error()));
        const std::filesystem::path target = prepared->path / spec.filename;
        const bool valid = co_await detail::file_is_valid_on_pool(target, spec, stop);
        // Needed before `valid` is used: a cancelled digest check also answers false, and without
        // this test the cancel would pass for a stale file and start a download.
        if (auto live = launch::check_launch_cancelled(stop); !live) co_return fail(std::move(live.error()));
        // A file that is already right is recorded without a progress message or log line.
        if (valid) {
            result.cached.push_back(spec.filename);
            continue;
        }
        detail::send_progress(*app, fmt::format("Downloading {}", spec.filename), detail::progress_fraction(i, count));
        // The digest goes along with the download; a spec without one passes an empty optional.
        Result<void> done = co_await versions::download_file_checked(client, spec.url, target, spec.sha1, stop);
        if (done) {
            detail::send_log_line(*app, fmt::format("[OK] {}", spec.filename));
            result.installed.push_back(spec.filename);
            continue;
        }
        // A download the cancel broke off is the cancel, not a failed file.
        if (auto live = launch::check_launch_cancelled(stop); !live) co_return fail(std::move(live.error()));
        detail::send_log_line(*app, fmt::format("[ERROR] {}: {}", spec.filename, done.error()));
        // The loop goes on after a failed file, so the overall result is still a success and
        // callers must look at `failed`.
        result.failed.push_back(spec.filename);
    }
    // Sent whenever the loop reaches its end, also for an empty list or after failed files: 1.0
    // means finished, not that every file was installed.
    detail::send_progress(*app, "Done", 1.0F);
    co_return result;
}

boost::asio::awaitable<Result<ModInstallResult>> install_mod_files(
    std::shared_ptr<core::AppHandle> app, std::string folder, std::vector<ModFileSpec> files,
    std::optional<std::vector<std::string>> keep, std::optional<bool> preserve_ruvoui,
    std::optional<std::uint64_t> preparation_generation) {
    // Absent options get their defaults here: nothing to keep, and preserve_ruvoui off. The work
    // owns all its values, so nothing in it points back to the caller's arguments.
    mod_file_install_detail::InstallWork work{
        .app = std::move(app),
        .request = ModInstallRequest{.folder = std::move(folder),
                                     .files = std::move(files),
                                     .keep = std::move(keep).value_or(std::vector<std::string>{}),
                                     .preserve_ruvoui = preserve_ruvoui.value_or(false)}};
    // preparation_generation is passed on untouched, absent or not; the scope supplies the stop
    // that the work receives.
    Result<ModInstallResult> outcome = co_await launch::run_in_launch_preparation(preparation_generation, std::move(work));
    co_return outcome;
}

}  // namespace ruvo::mods

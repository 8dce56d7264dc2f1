/*
 * Runs one launch from the id check to the started game. A process-wide flag admits one launch at
 * a time, and a check for a running game follows it. The pipeline then renews the account, reads
 * it from the store, prepares the folders and passes a single LaunchContext through the file
 * stages in a fixed order. The first error stops the run and is returned as text, and the guard in
 * the coroutine's frame gives the flag back on the way out.
 */
#include "launch/launch_pipeline.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "accounts/account_store.hpp"
#include "accounts/session_refresh.hpp"
#include "core/folders.hpp"
#include "core/http/clients.hpp"
#include "core/names.hpp"
#include "core/runtime_asio.hpp"
#include "launch/basics/launch_log.hpp"
#include "launch/game_dir_migration.hpp"
#include "launch/game_file_stages.hpp"
#include "launch/game_process.hpp"
#include "launch/last_launched_version.hpp"
#include "launch/loader_stage.hpp"
#include "settings/instances.hpp"

namespace ruvo::launch {

std::atomic<bool> LAUNCH_IN_PROGRESS{false};

namespace launch_pipeline_detail {

// Holds LAUNCH_IN_PROGRESS from a successful switch until it goes, on every way out of the
// pipeline: a return, an exception, or the frame dropped by a cancelled scope.
class LaunchInProgressGuard {
public:
    // Gives a guard to the one caller that switches the flag from false to true. When two callers
    // race, the exchange succeeds for one and the other gets nullopt, without waiting.
    static std::optional<LaunchInProgressGuard> acquire() {
        bool expected = false;
        if (!LAUNCH_IN_PROGRESS.compare_exchange_strong(expected, true)) return std::nullopt;
        return LaunchInProgressGuard();
    }
    // Needed because acquire returns its guard through an optional. The moved-from guard gives up
    // ownership, so its destructor does not clear a flag the new guard still holds.
    LaunchInProgressGuard(LaunchInProgressGuard&& other) noexcept : owns_(std::exchange(other.owns_, false)) {}
    LaunchInProgressGuard& operator=(LaunchInProgressGuard&&) = delete;
    ~LaunchInProgressGuard() {
        // Only the owning guard resets the flag; a moved-from one does nothing.
        if (std::exchange(owns_, false)) LAUNCH_IN_PROGRESS.store(false);
    }

private:
    // Private, so a guard that starts out owning the flag can come only from acquire, after the
    // switch has succeeded.
    LaunchInProgressGuard() = default;
    bool owns_ = true;
};

// Blocking steps handed to the pool as named structs (see docs: coroutine temporaries).
struct HeldGameCheck {
    core::AppHandle* app;
    bool operator()() const { return held_game_still_running(*app); }
};

struct AccountStoreLoad {
    const core::AppHandle* app;
    Result<accounts::AccountStore> operator()() const { return accounts::load_account_store(app); }
};

// Repeats a string rather than a char because the box characters take several bytes in UTF-8: 42
// pieces of "═" make 126 bytes but 42 columns.
std::string rule(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Runs before the account and folders are known, so it shows just the request and the system. The
// player's name follows once the store has been read.
void write_banner(LaunchContext& launch, std::string_view account_id) {
    launch.line("╔" + rule("═", 42));
    launch.line("║  RUVO. Minecraft Launch");
    launch.line("╚" + rule("═", 42));
    launch.line(fmt::format("  Version:    {}", launch.version_id));
    if (launch.has_modpack()) launch.line(fmt::format("  Mod loader: {}", loaders::mod_loader_display_name(launch.loader)));
    launch.line(fmt::format("  Account-ID: {}", account_id));
    launch.line(fmt::format("  OS:         {} ({})", launch_os_name, launch_os_family));
    launch.line(fmt::format("  Arch:       {}", launch_arch));
}

// Needs launch.folders to be filled in, but not yet created on disk. A failure to create them
// therefore comes after the paths in the log.
void write_directories(LaunchContext& launch) {
    launch.header(stage_headers::directories, stage_headers::directories_run);
    for (auto& line : directory_lines(launch.folders)) launch.line(std::move(line));
}

}  // namespace launch_pipeline_detail

// The stages in launch order; the first error ends the launch with its text.
static boost::asio::awaitable<Result<void>> run_launch_stages(LaunchContext& launch) {
    // Both flags also need a mods folder. A Fabric request without one leaves both false and runs
    // just the vanilla stages.
    const bool fabric = launch.has_modpack() && launch.loader == loaders::ModLoader::fabric;
    const bool forge = launch.has_modpack() && (launch.loader == loaders::ModLoader::forge ||
                                                launch.loader == loaders::ModLoader::neoforge);
    Result<void> step = co_await run_manifest_stage(launch);
    if (!step) co_return step;
    step = co_await run_version_json_stage(launch);
    if (!step) co_return step;
    if (fabric) {
        step = co_await run_fabric_stage(launch);
        if (!step) co_return step;
    }
    step = co_await run_client_jar_stage(launch);
    if (!step) co_return step;
    // Comes after the client JAR stage because the Forge or NeoForge stage replaces the class
    // path's jar which that stage set. Fabric's stage has no such need and runs before it.
    if (forge) {
        step = co_await run_forge_stage(launch);
        if (!step) co_return step;
    }
    step = co_await run_libraries_stage(launch);
    if (!step) co_return step;
    step = co_await run_asset_index_stage(launch);
    if (!step) co_return step;
    step = co_await run_assets_stage(launch);
    co_return step;
}

boost::asio::awaitable<Result<void>> run_launch_pipeline(std::shared_ptr<core::AppHandle> app, LaunchRequest request,
                                                         std::vector<std::string>& log, LaunchStop stop) {
    namespace detail = launch_pipeline_detail;
    // Checked before the id is remembered or used in folder names, and before the flag is taken.
    if (auto safe = core::validate_file_name(request.version_id); !safe) co_return fail(std::move(safe.error()));
    // Taken before the running-game check, which suspends the coroutine. Otherwise two launches
    // could both see no game and both go on.
    std::optional<detail::LaunchInProgressGuard> in_progress = detail::LaunchInProgressGuard::acquire();
    if (!in_progress) co_return fail(std::string(already_preparing_text));
    const bool running = co_await core::await_blocking(detail::HeldGameCheck{app.get()});
    if (running) co_return fail(std::string(already_running_text));
    // Placed after both guards, as is the log reset below, so a refused launch neither replaces
    // the remembered id nor disturbs the log of the game still running.
    remember_launched_version(request.version_id);
    const std::uint64_t log_generation = reset_runtime_log();

    // The context holds references to the app and the log. The app lives through this frame's
    // shared pointer, and the log belongs to the caller, who must keep it until the pipeline ends.
    LaunchContext launch{.app = *app,
                         .log = log,
                         .client = core::http::shared_http_client(),
                         .stop = stop,
                         .version_id = request.version_id,
                         .mods_dir = request.mods_dir,
                         .loader = request.loader};
    detail::write_banner(launch, request.account_id);

    // Only moved-from values cross an await as call arguments: g++ 12 may destroy a call's
    // argument copies there twice, and a copied handle would be released once too often.
    std::shared_ptr<core::AppHandle> renewing_app = app;
    std::string renewed_account = request.account_id;
    co_await accounts::renew_minecraft_token(std::move(renewing_app), std::move(renewed_account),
                                             accounts::RenewalMode::Launch);
    // Loaded after the renewal has finished; the other way round, the launch would use the account
    // as it stood before.
    Result<accounts::AccountStore> store = co_await core::await_blocking(detail::AccountStoreLoad{app.get()});
    if (!store) co_return fail(std::move(store.error()));
    // The id may be missing from the store, and then the launch ends before any folder is touched.
    const auto found = std::ranges::find(store->accounts, request.account_id, &accounts::StoredAccount::id);
    if (found == store->accounts.end()) co_return fail(std::string(launch_account_missing_text));
    const accounts::StoredAccount account = *found;
    launch.line(fmt::format("  Player:     {}", account.username));

    const auto app_data = app->app_data_dir();
    if (!app_data) co_return fail("The application data folder could not be found.");
    const std::filesystem::path game_dir = settings::active_game_dir(app.get());
    // Both migrations run before create_launch_folders makes the game directory and its "ruvo"
    // folder, so they see the directory as earlier runs left it.
    migrate_isolated_game_dir(*app, game_dir);
    core::migrate_legacy_launcher_dir(game_dir);
    launch.folders = launch_folders(*app_data, game_dir, game_dir / "ruvo", request.version_id);
    // Starting value for the game's working folder; a Forge or NeoForge stage may replace it.
    launch.game_folder = game_dir;
    launch.argument_mods_folder = request.mods_dir;
    detail::write_directories(launch);
    if (auto created = create_launch_folders(launch.folders); !created) co_return created;

    Result<void> staged = co_await run_launch_stages(launch);
    // The stamps exist only if a stage asked for them, so a failure before that saves nothing. The
    // result of saving is ignored, and the stage's own error is what the caller gets.
    if (!staged) {
        // What was verified before the failure need not be hashed again next time.
        if (launch.file_stamps) (void)launch.file_stamps->save();
        co_return staged;
    }
    // The in-progress flag stays held until this last stage returns, so no second launch can slip
    // in while the game is being started.
    std::shared_ptr<core::AppHandle> launching_app = app;
    co_return co_await run_java_and_launch_stage(launch, std::move(launching_app), account, log_generation);
}

}  // namespace ruvo::launch

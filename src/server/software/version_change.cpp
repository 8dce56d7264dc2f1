/*
 * Runs a version or world change from the command down to the exchange. The live server is claimed
 * and checked first, which yields a plan; build_and_commit then fills a staging folder with the
 * official server, other software if the plan asks for it, the world and the extensions, and
 * commits at the end. Blocking work is wrapped in small job functions that the coroutines await
 * one after another. Two states are in play: progress goes to the live console, while the
 * installers report into a private state whose lines are passed on when a server or software
 * installation fails.
 */
#include "server/software/version_change.hpp"

#include <fmt/format.h>

#include <deque>
#include <system_error>

#include "core/runtime_asio.hpp"
#include "core/staging_dir.hpp"
#include "server/extensions/extension_install.hpp"
#include "server/extensions/verify_extensions.hpp"
#include "server/process/console_log.hpp"
#include "server/process/server_java.hpp"
#include "server/software/pre_start_check.hpp"
#include "server/software/software_install.hpp"
#include "server/software/version_transaction.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "server/state/server_phase.hpp"
#include "server/worlds/file_presence.hpp"

namespace ruvo::server::software {

namespace fs = std::filesystem;

namespace version_change_detail {

// Validation and the check for an existing entry come before the operation begins, so a refusal
// leaves the state's phase alone. Once begun, the operation is ended with the installer's result
// whether it succeeded or not.
Result<void> install_official_staged(const ServerInstall& install, LocalServerState& state) {
    if (auto valid = validate_server_config(install.name, install.version, install.memory_mb, install.port); !valid)
        return valid;
    if (has_entry(install.server_dir)) return fail("A local server already exists. Its files and world will be kept.");
    auto guard = begin_server_operation(state, phase::installing);
    if (!guard) return fail(std::move(guard.error()));
    auto installed = install_official_server(install, state, guard->operation_id());
    end_server_operation(*guard, installed, phase::stopped);
    return installed;
}

boost::asio::awaitable<Result<void>> install_software_staged(StagedSoftwareInstall request) {
    return install_server_software(request.state, request.server_dir, request.engine, request.spigot_jar,
                                   request.allow_beta, request.java);
}

boost::asio::awaitable<Result<void>> install_extension_staged(fs::path server_dir, std::string kind,
                                                              std::string project_id, LocalServerState state) {
    // Everything the job needs is moved into it, so it depends on nothing in the caller. It is
    // mutable because the installer takes the state as a non-const reference.
    return core::await_blocking([dir = std::move(server_dir), kind = std::move(kind), id = std::move(project_id),
                                 state = std::move(state)]() mutable {
        return install_extension_with_dependencies_for_version(dir, kind, id, state);
    });
}

// The blocking steps, each built here rather than in the coroutine, so that no job captures a
// coroutine's parameter (g++ 12 destroys such a capture twice).
boost::asio::awaitable<Result<VersionChangePlan>> check_job(const VersionChangeRequest& request,
                                                            std::shared_ptr<const VersionChangeSteps> steps) {
    // The request is copied and the shared pointer is held by the job, so verify_before_start
    // stays valid while the check runs.
    return core::await_blocking([request, steps = std::move(steps)] {
        return check_version_change(request.server_dir, request.version, request.world_id, steps->verify_before_start);
    });
}

boost::asio::awaitable<Result<void>> official_job(const ServerInstall& install, const std::string& id,
                                                  const LocalServerState& state,
                                                  std::shared_ptr<const VersionChangeSteps> steps) {
    return core::await_blocking([install, id, state, steps = std::move(steps)]() -> Result<void> {
        // Captures are const in this lambda and the installer wants a non-const state, hence the
        // local copy.
        LocalServerState reporting = state;  // shared handles: the same private state
        if (auto installed = steps->install_official(install, reporting); !installed) return installed;
        // The freshly installed config is given the live server's id, so the server keeps its
        // identity after the exchange. It has to follow the installation, because it rewrites the
        // config found in the staged folder.
        return adopt_live_server_id(install.server_dir, id);
    });
}

boost::asio::awaitable<Result<std::string>> world_job(const fs::path& server_dir, const fs::path& staged_dir,
                                                      const VersionChangePlan& plan) {
    return core::await_blocking(
        [server_dir, staged_dir, plan] { return stage_world_and_properties(server_dir, staged_dir, plan); });
}

boost::asio::awaitable<Result<std::string>> commit_job(const fs::path& server_dir, const fs::path& staged_dir,
                                                       const VersionChangePlan& plan, const std::string& world) {
    return core::await_blocking([server_dir, staged_dir, plan, world]() -> Result<std::string> {
        // The staged server is completed before the exchange starts, so a failure here returns
        // before the transaction is called. On success the job's string says where the previous
        // files went.
        if (auto finished = finish_staged_server(server_dir, staged_dir, plan, world); !finished)
            return fail(std::move(finished.error()));
        return commit_version_transaction(server_dir, staged_dir, world);
    });
}

// The private console is dropped with the run, so a failed installation's own lines go to the
// live console, where "Check the console for details." sends the player.
void pass_on_console(LocalServerState& from, LocalServerState& to) {
    // The lines are copied while the lock is held, and the lock ends with this statement. The loop
    // then logs to the other state without holding this one.
    std::deque<std::string> lines = from.data->lock()->console_log;
    for (const auto& line : lines) log_server_line(to, line);
}

// Everything from the staging folder on; the caller holds the file claim.
boost::asio::awaitable<Result<void>> build_and_commit(LocalServerState& state, const VersionChangeRequest& request,
                                                      const VersionChangePlan& plan,
                                                      std::shared_ptr<const VersionChangeSteps> steps) {
    const fs::path& server_dir = request.server_dir;
    log_server_line(state, fmt::format("Preparing Minecraft {}. The current server stays intact until all checks pass…",
                                       plan.version));
    auto stage = core::unique_stage_path(server_dir);
    if (!stage) co_return fail(std::move(stage.error()));
    // The server is built one level below the stage folder, so the folder named "server" does not
    // exist yet. install_official_staged depends on that: it refuses a folder that already has an
    // entry.
    const fs::path staged_dir = stage->path() / "server";
    // Keeps the installers' phases and console lines away from the live state.
    LocalServerState private_state = new_server_state();

    // Name, memory and port come from the live config; the version and the folder are what differ.
    const ServerInstall install{.version = plan.version,
                                .server_dir = staged_dir,
                                .name = plan.config.name,
                                .memory_mb = plan.config.memory_mb,
                                .port = plan.config.port};
    auto official = official_job(install, plan.config.id, private_state, steps);
    if (auto installed = co_await std::move(official); !installed) {
        pass_on_console(private_state, state);
        co_return installed;
    }
    // For "vanilla" the official server is already the finished one. Other engines are installed
    // on top of it.
    if (plan.config.engine != "vanilla") {
        auto staged_config = load_server_config(staged_dir);
        if (!staged_config) co_return fail(std::move(staged_config.error()));
        // The Java major is read from the staged config, not the live one, since the new version
        // may need a different Java.
        auto detection = steps->detect_java(staged_config->java_major);
        auto java = co_await std::move(detection);
        if (!java) co_return fail(std::move(java.error()));
        StagedSoftwareInstall software{.state = private_state,
                                       .server_dir = staged_dir,
                                       .engine = plan.config.engine,
                                       .spigot_jar = request.spigot_jar,
                                       .allow_beta = false,
                                       .java = *java};
        auto job = steps->install_software(software);
        if (auto installed = co_await std::move(job); !installed) {
            pass_on_console(private_state, state);
            co_return installed;
        }
    }
    // Runs before the extensions are installed: it clears the old managed datapacks out of the
    // staged world and copies the carried files, so the loop below adds to a prepared folder.
    auto world_step = world_job(server_dir, staged_dir, plan);
    auto world = co_await std::move(world_step);
    if (!world) co_return fail(std::move(world.error()));

    for (const auto& record : plan.relevant) {
        // Disabled records get no new release, and carried ones already have their own file in the
        // staged server. With one enabled, one disabled and one carried plugin, a single
        // installation runs.
        if (!record.enabled || plan.carried(record)) continue;
        log_server_line(state, fmt::format("Finding {} for Minecraft {}…", record.title, plan.version));
        auto job = steps->install_extension(staged_dir, record.kind, record.project_id, private_state);
        if (auto installed = co_await std::move(job); !installed)
            co_return fail(fmt::format("{} has no usable release for Minecraft {}: {} Disable this project first, or "
                                       "choose another version. The current server was kept.",
                                       record.title, plan.version, installed.error()));
    }
    // Comes after the whole loop, because it examines the staged folder and needs the full set of
    // extensions in place.
    auto resolution = steps->resolve_extensions(staged_dir);
    if (auto resolved = co_await std::move(resolution); !resolved) co_return resolved;

    auto commit = commit_job(server_dir, staged_dir, plan, *world);
    auto backup = co_await std::move(commit);
    // A journal still there is the next recovery's work, and it needs the staged items.
    if (version_journal_exists(server_dir)) (void)stage->keep();
    // The backup's error is returned after the journal check above, since returning ends the life
    // of the stage and a commit that failed may still have its journal.
    if (!backup) co_return fail(std::move(backup.error()));
    // The live state still holds the old config at this point; this reads the one the exchange put
    // in place.
    reload_server_config(state, server_dir);
    log_server_line(state, fmt::format("Minecraft {} is ready. The original world is retained; previous server files "
                                       "are in {}.",
                                       plan.version, *backup));
    co_return Result<void>{};
}

}  // namespace version_change_detail

LocalServerState new_server_state() { return LocalServerState{}; }

VersionChangeSteps installed_version_change_steps(std::shared_ptr<core::AppHandle> app) {
    // The Java step captures the app handle by value, so the handle lives as long as these steps
    // do. The others need no app.
    return {
        .verify_before_start = [](const ServerConfig& config,
                                  const fs::path& dir) { return verify_server_before_start(config, dir); },
        .install_official = &version_change_detail::install_official_staged,
        .detect_java = [app](std::uint32_t major) { return detect_server_java(app, major); },
        .install_software = &version_change_detail::install_software_staged,
        .install_extension = &version_change_detail::install_extension_staged,
        .resolve_extensions = &verify_server_extensions_async,
    };
}

// State, request and steps are taken by value and live in this coroutine's frame. build_and_commit
// takes references to them and to the plan, which is sound because it is awaited here to its end.
boost::asio::awaitable<Result<void>> change_server_version(LocalServerState state, VersionChangeRequest request,
                                                           std::shared_ptr<const VersionChangeSteps> steps) {
    // The claim is held until this coroutine ends, across the checks, the long build and the
    // commit, so the server counts as claimed for the whole change.
    auto claim = ensure_server_stopped(state);
    if (!claim) co_return fail(std::move(claim.error()));
    auto checks = version_change_detail::check_job(request, steps);
    auto plan = co_await std::move(checks);
    if (!plan) co_return fail(std::move(plan.error()));
    // Already on the wanted version and world: success, with no staging folder and no console
    // line.
    if (plan->nothing_to_do) co_return Result<void>{};
    auto change = version_change_detail::build_and_commit(state, request, *plan, steps);
    co_return co_await std::move(change);
}

// The state is a reference here, so it must stay alive until change_server_version has taken its
// own copy.
boost::asio::awaitable<Result<void>> local_server_version(std::shared_ptr<core::AppHandle> app, LocalServerState& state,
                                                          std::string version, std::optional<std::string> world_id,
                                                          std::optional<std::string> spigot_jar) {
    if (auto open = ensure_not_closing(state); !open) co_return open;
    auto dir = local_server_dir(*app);
    if (!dir) co_return fail(std::move(dir.error()));
    VersionChangeRequest request{.server_dir = std::move(*dir),
                                 .version = std::move(version),
                                 .world_id = std::move(world_id),
                                 .spigot_jar = std::move(spigot_jar)};
    auto steps = std::make_shared<const VersionChangeSteps>(installed_version_change_steps(app));
    auto change = change_server_version(state, std::move(request), std::move(steps));
    co_return co_await std::move(change);
}

}  // namespace ruvo::server::software

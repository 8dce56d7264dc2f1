/*
 * Turns one launch request into either success or a failure payload. The loader and mods folder
 * are settled first, then the pipeline runs inside a preparation scope and writes its lines to a
 * log owned by the command's coroutine. An error is sorted into cancelled or failed, and only a
 * failed one is diagnosed from those lines. The front end's command wraps this and turns the
 * payload into JSON text.
 */
#include "launch/launch_command.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "launch/basics/classpath.hpp"
#include "launch/basics/launch_log.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "launch/failure_diagnosis.hpp"
#include "launch/launch_pipeline.hpp"
#include "mods/basics/mods_folder.hpp"
#include "settings/instances.hpp"
#include "versions/java/java_major.hpp"

namespace ruvo::launch {
namespace launch_command_detail {

// The pipeline as the scope's work; held as a named type, never a lambda, across the await.
struct PipelineWork {
    std::shared_ptr<core::AppHandle> app;
    LaunchRequest request;
    // Points at the list in run_launch_command's frame. That coroutine awaits the scope and reads
    // the list afterwards, so the list must outlive this work.
    std::vector<std::string>* log;
    boost::asio::awaitable<Result<void>> operator()(LaunchStop stop) const {
        // The pipeline's awaitable is handed back without being awaited here; the scope that
        // called this decides how it runs and supplies the stop handle.
        return run_launch_pipeline(app, request, *log, std::move(stop));
    }
};

crash::LaunchFailurePayload invalid_mods_folder_payload(std::string error, std::string version_id) {
    // The detail takes a copy because the same text is moved into the message on the next line;
    // swapping the two would leave the detail empty.
    crash::CrashAnalysis analysis{.title = "Invalid mods folder", .detail = error};
    return crash::LaunchFailurePayload{.message = std::move(error),
                                       .logs = {},
                                       .analysis = std::move(analysis),
                                       .version_id = std::move(version_id)};
}

// Builds the payload for a real failure. The error is needed as a log line, as diagnosis input and
// as the message, so it is moved only in the last step.
crash::LaunchFailurePayload diagnosed_failure(core::AppHandle& app, std::vector<std::string>& log, std::string error,
                                              std::string version_id) {
    // Logged before the lines are joined, so the error is the last line both in the diagnosed text
    // and in the payload's logs.
    push_launch_log(app, log, fmt::format("[ERROR] {}", error));
    const std::uint32_t java_major = versions::local_required_java_major(app, version_id);
    // Diagnosis takes one text: the lines "a" and "[ERROR] b" become "a", a line break and
    // "[ERROR] b".
    const std::string joined = fmt::format("{}", fmt::join(log, "\n"));
    crash::CrashAnalysis analysis = diagnose_launch_failure(joined, error, true, java_major);
    return crash::LaunchFailurePayload{.message = std::move(error),
                                       .logs = log,
                                       .analysis = std::move(analysis),
                                       .version_id = std::move(version_id)};
}

}  // namespace launch_command_detail

crash::LaunchFailurePayload cancelled_launch_payload(std::vector<std::string> logs, std::string version_id) {
    return crash::LaunchFailurePayload{
        .message = std::string(launch_cancelled_text),
        .logs = std::move(logs),
        .analysis = crash::CrashAnalysis{.title = "Start cancelled", .detail = "Preparation was stopped."},
        .version_id = std::move(version_id)};
}

boost::asio::awaitable<LaunchOutcome> run_launch_command(std::shared_ptr<core::AppHandle> app, std::string account_id,
                                                         std::string version_id, std::optional<std::string> mods_dir,
                                                         std::optional<std::string> mod_loader,
                                                         std::optional<std::uint64_t> preparation_generation) {
    namespace detail = launch_command_detail;
    // Lives in this coroutine's frame, so lines written before a failure are still there for the
    // payload after the pipeline has ended.
    std::vector<std::string> log;
    const loaders::ModLoader loader = loaders::parse_mod_loader(mod_loader);
    std::optional<std::string> launch_mods_dir;
    // For vanilla, or when no folder was given, the request carries no mods folder. The pipeline
    // then skips its loader stages, even if the loader is Fabric or Forge.
    if (loader != loaders::ModLoader::vanilla && mods_dir) {
        auto resolved = mods::resolve_mods_folder(settings::active_game_dir(app.get()), *mods_dir);
        if (!resolved) {
            // The pipeline has not started at this point, so this payload has no log lines and
            // skips diagnosis.
            co_return std::unexpected(detail::invalid_mods_folder_payload(std::move(resolved.error()), version_id));
        }
        launch_mods_dir = path_text(*resolved);
    }

    // The version id is copied because each failure payload below needs it again; the account id
    // is not used after this and is moved.
    detail::PipelineWork work{
        .app = app,
        .request = LaunchRequest{.account_id = std::move(account_id),
                                 .version_id = version_id,
                                 .mods_dir = std::move(launch_mods_dir),
                                 .loader = loader},
        .log = &log};
    // Moved, never copied, into the await: g++ 12 may destroy a call's argument copies there twice.
    Result<void> outcome = co_await run_in_launch_preparation(preparation_generation, std::move(work));
    if (outcome) co_return LaunchOutcome{};
    // Tested before the diagnosis, so a stopped launch gets no [ERROR] line and is not explained
    // as a fault.
    if (is_launch_cancelled(outcome.error())) co_return std::unexpected(cancelled_launch_payload(log, version_id));
    co_return std::unexpected(detail::diagnosed_failure(*app, log, std::move(outcome.error()), version_id));
}

boost::asio::awaitable<core::Rejectable<void>> launch_minecraft(std::shared_ptr<core::AppHandle> app,
                                                                std::string account_id, std::string version_id,
                                                                std::optional<std::string> mods_dir,
                                                                std::optional<std::string> mod_loader,
                                                                std::optional<std::uint64_t> preparation_generation) {
    LaunchOutcome outcome = co_await run_launch_command(std::move(app), std::move(account_id), std::move(version_id),
                                                        std::move(mods_dir), std::move(mod_loader),
                                                        preparation_generation);
    // A value means the launch succeeded, and the front end receives null. Otherwise the payload
    // is dumped without indentation, as a single line of JSON.
    if (outcome) co_return core::Rejectable<void>{};
    // The tree's writer replaces bytes that are not UTF-8, so the payload always has a JSON form.
    co_return core::reject_json(crash::launch_failure_payload_tree(outcome.error()).dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace ruvo::launch

#include "server/software/local_server_status.hpp"

#include <system_error>

#include "server/software/software_journal.hpp"
#include "server/software/version_transaction.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/worlds/dead_operation_folders.hpp"

namespace ruvo::server {

namespace {

bool config_file_exists(const std::filesystem::path& server_dir) {
    std::error_code error;
    (void)std::filesystem::status(server_dir / server_config_file_name, error);
    return !error;
}

// Called with the lock held: an idle server's files are the truth about it. A change cut short
// between moving the old ruvo-server.json away and the new one in leaves no configuration, so
// the journal alone is reason enough to recover.
void refresh_idle_data(LocalServerData& data, const std::filesystem::path& server_dir) {
    if (!config_file_exists(server_dir) && !software::version_journal_exists(server_dir)) return;
    if (auto recovered = software::recover_server_changes(server_dir); !recovered) {
        data.phase = phase::error;
        data.message = std::move(recovered.error());
        return;
    }
    if (!data.dead_items_swept) {
        remove_dead_operation_folders(server_dir);
        data.dead_items_swept = true;
    }
    if (!config_file_exists(server_dir)) return;
    auto config = load_server_config(server_dir);
    if (!config) {
        data.phase = phase::error;
        data.message = std::move(config.error());
        return;
    }
    data.config = std::move(*config);
    if (data.phase == phase::not_installed) data.phase = phase::stopped;
}

}  // namespace

LocalServerStatus local_server_state_snapshot(LocalServerState& state, const std::filesystem::path& server_dir) {
    auto data = state.data->lock();
    if (!data->busy) refresh_idle_data(*data, server_dir);
    return LocalServerStatus{
        .phase = std::string(data->phase),
        .installed = data->config,
        .message = data->message,
        .logs = {data->console_log.begin(), data->console_log.end()},
        .file_busy = data->busy && !data->stop_sender,
    };
}

Result<LocalServerStatus> local_server_status(core::AppHandle& app, LocalServerState& state) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    return local_server_state_snapshot(state, *dir);
}

void local_server_clear_logs(LocalServerState& state) { state.data->lock()->console_log.clear(); }

}  // namespace ruvo::server

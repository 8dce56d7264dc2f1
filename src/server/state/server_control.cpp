/*
 * Answers questions about the shared server state and changes its phase for a stop request or a
 * configuration reload, taking the data lock for everything but the closing flag.
 */
#include "server/state/server_control.hpp"

#include <string>

namespace ruvo::server {

Result<void> ensure_not_closing(const LocalServerState& state) {
    if (state.closing->load()) return fail(std::string(closing_text));
    return {};
}

bool is_server_running(LocalServerState& state) { return state.data->lock()->phase == phase::running; }

Result<void> request_server_stop(LocalServerState& state) {
    auto data = state.data->lock();
    if (!data->stop_sender) return fail(std::string(server_not_running_text));
    if (!data->stop_sender->try_send()) return fail(std::string(server_already_stopping_text));
    // Set only once the request is queued, and under the same lock, so an operation ending
    // meanwhile cannot have its final phase overwritten.
    data->phase = phase::stopping;
    return {};
}

void reload_server_config(LocalServerState& state, const std::filesystem::path& server_dir) {
    auto config = load_server_config(server_dir);  // read before the lock is taken
    if (!config) return;
    auto data = state.data->lock();
    data->config = std::move(*config);
    // A remaining stop sender means a process is still attached, so the error then stays.
    if (data->phase == phase::error && !data->stop_sender) {
        data->phase = phase::stopped;
        data->message.reset();
    }
}

}  // namespace ruvo::server

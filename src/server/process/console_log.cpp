/*
 * Writes lines into the console log and sets the few start-related fields under the shared data's
 * lock. A line carries the id of the operation it belongs to, and that id is compared under the
 * same lock that guards the push, so a newer operation can't slip in between.
 */
#include "server/process/console_log.hpp"

#include "core/text/utf8.hpp"

namespace ruvo::server {
namespace {

bool is_ready_line(std::string_view line) {
    return line.find("Done (") != std::string_view::npos && line.find("For help") != std::string_view::npos;
}

void push_line(LocalServerData& data, std::string line) {
    // The oldest line goes first to make room for the new one.
    if (data.console_log.size() >= console_log_limit) data.console_log.pop_front();
    data.console_log.push_back(std::move(line));
}

}  // namespace

void append_server_log(SharedServerData& shared, std::uint64_t operation_id, std::string_view line) {
    // Cut before taking the lock, so a flood of long lines holds it only for the push. A line of
    // no more bytes than the limit has no more characters either.
    std::string kept(line.size() <= console_line_limit ? line : core::truncate_scalar_values(line, console_line_limit));
    const bool ready = is_ready_line(line);
    const auto data = shared.lock();
    if (data->operation_id != operation_id) return;
    // The same words printed in a later phase, for example echoed in chat, change nothing.
    if (ready && data->phase == phase::starting) data->ready_seen = true;
    push_line(*data, std::move(kept));
}

void log_server_line(LocalServerState& state, std::string_view line) {
    std::uint64_t operation_id = 0;
    {
        const auto data = state.data->lock();
        operation_id = data->operation_id;
    }
    append_server_log(*state.data, operation_id, line);
}

void fail_server_start(LocalServerState& state, const std::string& message) {
    const auto data = state.data->lock();
    // The phase and message then belong to the running operation and must not be overwritten.
    if (data->busy) return;
    data->phase = phase::error;
    data->message = message;
    push_line(*data, "[RUVO] " + message);
}

void set_on_exit_hook(LocalServerState& state, std::function<void()> hook) {
    const auto data = state.data->lock();
    data->on_exit_hook = std::move(hook);
}

void set_startup_commands(LocalServerState& state, std::vector<std::string> lines) {
    const auto data = state.data->lock();
    data->startup_commands = std::move(lines);
}

}  // namespace ruvo::server

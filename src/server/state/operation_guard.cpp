/*
 * Lets one operation at a time claim the local server by setting `busy` in the shared data, so no
 * lock is held while the work runs. Starting an operation also takes a new number, and its ending
 * counts only while that number is current. A claim on the files sets `busy` alone and leaves
 * phase, message and number as they were.
 */
#include "server/state/operation_guard.hpp"

#include <string>
#include <utility>

namespace ruvo::server {

// Moving the pointer out leaves `other.data_` null, so the old guard's destructor returns early
// and only the new guard ends the operation.
ServerOperationGuard::ServerOperationGuard(ServerOperationGuard&& other) noexcept
    : data_(std::move(other.data_)), operation_id_(other.operation_id_), finished_(other.finished_) {}

ServerOperationGuard::~ServerOperationGuard() {
    if (!data_ || finished_) return;
    end_server_operation(*this, fail(std::string(operation_interrupted_text)), phase::stopped);
}

ServerFileGuard::~ServerFileGuard() {
    if (data_) data_->lock()->busy = false;
}

Result<ServerOperationGuard> begin_server_operation(LocalServerState& state, std::string_view phase) {
    auto data = state.data->lock();
    if (data->busy) return fail(std::string(operation_in_progress_text));
    data->busy = true;
    data->operation_id += 1;
    data->phase = phase;
    data->message.reset();
    return ServerOperationGuard(state.data, data->operation_id);
}

bool end_server_operation(SharedServerData& shared, std::uint64_t operation_id, const Result<void>& result,
                          std::string_view success_phase) {
    auto data = shared.lock();
    // With operation 5 current, a late result for 4 stops here and leaves 5's flag, senders and
    // phase alone.
    if (data->operation_id != operation_id) return false;
    data->busy = false;
    data->stop_sender.reset();
    data->console_sender.reset();
    data->phase = result ? success_phase : phase::error;
    data->message = result ? std::nullopt : std::optional<std::string>(result.error());
    return true;
}

void end_server_operation(ServerOperationGuard& guard, const Result<void>& result, std::string_view success_phase) {
    if (guard.data_ && !guard.finished_) end_server_operation(*guard.data_, guard.operation_id_, result, success_phase);
    // Set even when the number was stale, so the destructor does not try to report an
    // interruption.
    guard.finished_ = true;
}

Result<ServerFileGuard> ensure_server_stopped(LocalServerState& state) {
    auto data = state.data->lock();
    if (data->busy) return fail(std::string(stop_server_first_text));
    data->busy = true;
    return ServerFileGuard(state.data);
}

}  // namespace ruvo::server

#pragma once
// How an operation claims the local server: `busy` under the data lock, not a held lock.
//
//     auto guard = begin_server_operation(state, phase::installing);   // or its refusal
//     ... work without the lock ...
//     end_server_operation(*guard, outcome, phase::stopped);
//
// A guard that goes unfinished (its task was cancelled or torn down) ends its operation as
// interrupted. A stale guard, one whose number is no longer current, changes nothing.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view operation_in_progress_text = "Another server operation is already in progress.";
inline constexpr std::string_view operation_interrupted_text = "Server operation was interrupted. You can try again.";
inline constexpr std::string_view stop_server_first_text =
    "Stop the server and wait for it to finish before changing its files.";

class ServerOperationGuard {
public:
    ServerOperationGuard(ServerOperationGuard&& other) noexcept;
    ServerOperationGuard& operator=(ServerOperationGuard&&) = delete;
    ServerOperationGuard(const ServerOperationGuard&) = delete;
    ~ServerOperationGuard();

    std::uint64_t operation_id() const { return operation_id_; }
    bool finished() const { return finished_; }
    // The start hands its operation to the supervisor of the attached process, which carries
    // the same number and ends it when the process ends.
    void mark_finished() { finished_ = true; }
    const std::shared_ptr<SharedServerData>& data() const { return data_; }

private:
    friend Result<ServerOperationGuard> begin_server_operation(LocalServerState& state, std::string_view phase);
    friend void end_server_operation(ServerOperationGuard& guard, const Result<void>& result,
                                     std::string_view success_phase);
    ServerOperationGuard(std::shared_ptr<SharedServerData> data, std::uint64_t operation_id)
        : data_(std::move(data)), operation_id_(operation_id) {}

    std::shared_ptr<SharedServerData> data_;  // none once moved from
    std::uint64_t operation_id_;
    bool finished_ = false;
};

// Clears `busy` when it goes; changes nothing else.
class ServerFileGuard {
public:
    ServerFileGuard(ServerFileGuard&& other) noexcept : data_(std::move(other.data_)) {}
    ServerFileGuard& operator=(ServerFileGuard&&) = delete;
    ServerFileGuard(const ServerFileGuard&) = delete;
    ~ServerFileGuard();

private:
    friend Result<ServerFileGuard> ensure_server_stopped(LocalServerState& state);
    explicit ServerFileGuard(std::shared_ptr<SharedServerData> data) : data_(std::move(data)) {}
    std::shared_ptr<SharedServerData> data_;
};

// Claims the server for an operation with a new number and `phase`; refused while busy, with
// nothing changed. Does not look at the closing flag.
Result<ServerOperationGuard> begin_server_operation(LocalServerState& state, std::string_view phase);

// Ends the guard's operation when it is still the current one: busy cleared, the senders
// dropped, `success_phase` or "error" with the failure's text. A stale result is dropped.
void end_server_operation(ServerOperationGuard& guard, const Result<void>& result, std::string_view success_phase);

// The same on the data itself, for whoever carries an operation's number (the supervisor).
// True when the number was current.
bool end_server_operation(SharedServerData& data, std::uint64_t operation_id, const Result<void>& result,
                          std::string_view success_phase);

// Claims the server for a change of its files; refused while busy, which a running server is.
Result<ServerFileGuard> ensure_server_stopped(LocalServerState& state);

}  // namespace ruvo::server

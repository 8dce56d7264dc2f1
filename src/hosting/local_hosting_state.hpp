#pragma once
// The shared record of public sharing: at most one session, the phase and message the front end
// polls, and the start counter that lets a late task see it is no longer current. This base
// layer holds what the server and settings layers need (stop, is-active, the start hook); the
// session's start, task and status live in hosting/sharing, a layer above server and relay.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "core/stop_signal.hpp"

namespace ruvo::hosting {

struct NetworkState;

// The local port reported while no relay configuration resolves.
inline constexpr std::uint16_t default_local_hosting_port = 25566;

inline constexpr std::string_view phase_connecting = "connecting";
inline constexpr std::string_view phase_online = "online";
inline constexpr std::string_view phase_offline = "offline";
inline constexpr std::string_view phase_error = "error";

struct HostingSession {
    // Marked offline when the session ends; none when the application has no network state.
    std::shared_ptr<NetworkState> network;
    std::optional<std::string> owner_uuid;  // the stored setup's owner at the start
    core::StopSender stop;
    std::uint64_t generation = 0;
    // Aborts the sharing task; empty until the task is spawned.
    std::function<void()> abort_task;
};

struct LocalHostingState {
    static constexpr std::string_view managed_state_name = "LocalHostingState";

    std::mutex mutex;
    // Guarded by `mutex`.
    std::optional<HostingSession> session;
    std::optional<std::string> message;  // the failure text of the last session
    std::uint64_t generation = 0;        // one more for every accepted start
    std::optional<std::string> phase;    // "connecting", "online", "offline" or "error"
};

// The answer of the sharing commands.
struct HostingStatus {
    bool configured = false;
    std::string phase;
    std::optional<std::string> host;
    std::uint16_t local_port = default_local_hosting_port;
    std::optional<std::string> message;
    bool operator==(const HostingStatus&) const = default;
};

constexpr auto json_fields(json::For<HostingStatus>) {
    return json::record<HostingStatus>(
        "HostingStatus", json::field("configured", &HostingStatus::configured),
        json::field("phase", &HostingStatus::phase), json::field("host", &HostingStatus::host),
        json::field("local_port", &HostingStatus::local_port), json::field("message", &HostingStatus::message));
}

// With the state's mutex held: ends the session, if any (network offline, stop signal set, task
// aborted), and leaves the phase "offline" with no message.
void end_session_locked(LocalHostingState& state);

// Ends sharing: afterwards no session runs, the phase is "offline" and the message is none.
// Never fails; may be called any number of times.
void stop_public_sharing(LocalHostingState& state);

// Whether a sharing session is present.
bool is_sharing_active(LocalHostingState& state);

// The start of public sharing for callers below the sharing layer (the server's automation).
// The sharing layer registers its start at start-up; until then this answers that sharing is
// not available.
using SharingStarter = std::function<Result<HostingStatus>(std::shared_ptr<core::AppHandle>, LocalHostingState&)>;
void set_public_sharing_starter(SharingStarter starter);
Result<HostingStatus> start_public_sharing(std::shared_ptr<core::AppHandle> app, LocalHostingState& state);

}  // namespace ruvo::hosting

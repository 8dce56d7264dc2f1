#pragma once
// The sharing session: the start, status and stop the front end calls, and the task that
// registers at the relay and runs its agent. No events are sent; the front end polls the status.

#include <memory>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view start_server_first_text =
    "Start your local server and wait for Running before sharing.";
inline constexpr std::string_view already_sharing_text = "Public sharing is already running.";
inline constexpr std::string_view sharing_failed_text =
    "The sharing connection failed or disconnected. Check your local server and relay setup.";

// Every start of sharing, whoever asks: the session's task and, beside it, the network check.
Result<HostingStatus> local_hosting_start(std::shared_ptr<core::AppHandle> app, LocalHostingState& state,
                                          server::LocalServerState& server);

// Never fails. Ends a session whose setup owner is no longer the active account.
HostingStatus local_hosting_status(core::AppHandle& app, LocalHostingState& state);

HostingStatus local_hosting_stop(core::AppHandle& app, LocalHostingState& state);

// Starts sharing for callers without the server state at hand (the automation, through the
// base layer's start hook): the server state is found among the application's managed states.
Result<HostingStatus> start_public_sharing_with_server(std::shared_ptr<core::AppHandle> app, LocalHostingState& state);

}  // namespace ruvo::hosting

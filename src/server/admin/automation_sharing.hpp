#pragma once
// Public sharing that the automation starts on its own: when the server becomes running with
// `auto_share` on, and after a restart of a server that was shared.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/admin/automation_clock.hpp"

namespace ruvo::server {

inline constexpr int resume_sharing_checks = 180;

// Leaves a running session alone; otherwise starts sharing as the front end's start does.
Result<void> start_sharing_if_idle(std::shared_ptr<core::AppHandle> app, hosting::LocalHostingState& hosting);

// Waits, one check a second and at most 180, for the restarted server to run, then shares it.
// Ends early when RUVO closes or the server's process is gone; reports nothing.
boost::asio::awaitable<void> resume_sharing_after_restart(std::shared_ptr<core::AppHandle> app,
                                                          std::shared_ptr<AutomationClock> clock);

}  // namespace ruvo::server

#pragma once
// The installed official server's data generator, run in reports mode in a staging folder of
// the server folder; its command tree is kept as the command report of the configured version.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::chrono::seconds command_report_time_limit{180};

// Holds the server's file guard for the whole run; a generator still running at `limit` is
// killed. Writes the report only when a complete tree came out.
boost::asio::awaitable<Result<void>> generate_command_report(std::shared_ptr<core::AppHandle> app,
                                                             LocalServerState state,
                                                             std::chrono::milliseconds limit);

// Command body.
boost::asio::awaitable<Result<void>> local_server_generate_hints(std::shared_ptr<core::AppHandle> app,
                                                                 LocalServerState& state);

}  // namespace ruvo::server

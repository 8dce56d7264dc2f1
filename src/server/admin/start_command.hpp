#pragma once
// The front end's start of the local server.

#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/software/local_server_status.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view busy_with_backup_text = "The server is busy with a backup or restart.";

// Holds the operation lock for the whole start, so it never overlaps a restore, a consistent
// backup or a scheduled restart.
boost::asio::awaitable<Result<LocalServerStatus>> local_server_start(std::shared_ptr<core::AppHandle> app,
                                                                     LocalServerState& state,
                                                                     hosting::LocalHostingState& hosting);

}  // namespace ruvo::server

#pragma once
// The front end's backup commands of the local server: take one (a consistent backup labelled
// "Manual backup"), list them, restore one. None changes the automation notice.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/worlds/backup_records.hpp"

namespace ruvo::server {

inline constexpr std::string_view stop_before_restore_text = "Stop the server before restoring a backup.";

boost::asio::awaitable<Result<void>> local_server_backup(std::shared_ptr<core::AppHandle> app);

// Newest first; takes no lock, so it answers while a backup or restore runs.
boost::asio::awaitable<Result<std::vector<Backup>>> local_server_backups(std::shared_ptr<core::AppHandle> app);

// Refused unless the server is stopped and idle; the server stays stopped afterwards.
boost::asio::awaitable<Result<void>> local_server_restore(std::shared_ptr<core::AppHandle> app, std::string id);

}  // namespace ruvo::server

#pragma once
// A backup taken from a stopped server, and the same without the backup as a restart: a running
// server is stopped (it saves its world as it stops), backed up once its files are free and
// started again; sharing that was active is stopped first and resumed afterwards. Holds the
// automation lock and then the server-operation lock for its whole run, both only tried.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/admin/automation_clock.hpp"
#include "server/admin/server_start.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view automation_busy_text = "A backup or restart is already in progress.";
inline constexpr std::string_view server_busy_text = "The server is busy.";
inline constexpr std::string_view wait_running_or_stopped_text = "Wait until the server is running or stopped.";
inline constexpr std::string_view not_saved_in_time_text =
    "The server did not finish saving. No backup was taken and it was not restarted.";
inline constexpr std::string_view unclean_shutdown_text =
    "The server did not shut down cleanly. Check Console before taking a backup.";
inline constexpr std::string_view backup_console_line = "Saving and pausing the server for a consistent backup.";
inline constexpr std::string_view restart_console_line = "Scheduled restart: saving the server.";
inline constexpr std::string_view manual_backup_label = "Manual backup";
inline constexpr std::string_view scheduled_backup_label = "Scheduled backup";

inline constexpr std::chrono::milliseconds flag_poll_interval{100};
inline constexpr std::chrono::seconds save_time_limit{50};

// What the operation needs besides the application: its clock and how it starts the server.
struct AutomationRun {
    std::shared_ptr<AutomationClock> clock = system_automation_clock();
    std::function<StartOptions()> start_options = [] { return StartOptions{}; };
};

// With a label a backup bearing it, without one only a restart. Nothing or the user's error.
boost::asio::awaitable<Result<void>> run_consistent_backup(std::shared_ptr<core::AppHandle> app,
                                                           std::optional<std::string> label, AutomationRun run);

// True once `file_busy` is clear, tested every 100 ms; false when `deadline` comes first.
boost::asio::awaitable<bool> wait_server_flag_clear(LocalServerState state, AutomationClock& clock,
                                                    std::chrono::steady_clock::time_point deadline);

}  // namespace ruvo::server

#pragma once
// A console command for the running server, carried to its supervisor and answered once the
// line is written.

#include <chrono>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view wait_until_running_text = "Wait until your server is Running before sending commands.";
inline constexpr std::string_view console_unavailable_text = "Server console is unavailable.";
inline constexpr std::string_view console_busy_error = "The console is busy. Try again shortly.";
inline constexpr std::string_view console_write_timed_out_text = "Console write timed out.";
inline constexpr std::string_view stopped_before_sent_text = "Server stopped before the command was sent.";

// Trims the text and takes one leading "/" off; "stop" becomes the graceful stop request.
// Answers within `reply_limit` at the latest. Pass the text as a std::string: g++ 12 destroys a
// converted temporary among the arguments of an awaited call twice.
boost::asio::awaitable<Result<void>> send_server_console_command(
    LocalServerState state, std::string text, std::chrono::milliseconds reply_limit = std::chrono::seconds(5));

}  // namespace ruvo::server

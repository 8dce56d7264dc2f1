#pragma once
// The start of the local server: the recoveries, the checks of its configuration, port, files
// and Java, the owner's first whitelisting, and the hand-over of the prepared process to its
// supervisor. Answers with the "starting" snapshot; whether the server gets ready is the
// supervisor's business.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/admin/player.hpp"
#include "server/process/supervisor.hpp"
#include "server/state/local_server_state.hpp"
#include "server/state/local_server_status.hpp"
#include "versions/java/java_search.hpp"

namespace ruvo::server {

inline constexpr std::string_view checking_line = "Checking the server and its Java runtime\u2026";
inline constexpr std::string_view tunnel_port_changed_text =
    "The tunnel port changed. Restore the port used during server setup.";
inline constexpr std::string_view owner_marker_file_name = "ruvo-owner-initialized.json";

struct StartOptions {
    SupervisorLimits limits;
    versions::JavaSearchOptions java_search = versions::this_system_java_search();
    // Called right before the spawn, after every check: where a test puts the exit that
    // overtakes a start.
    std::function<void()> before_attach;
    // Called on the thread that hashes the server's files, right before it does: where a test
    // holds the verification.
    std::function<void()> while_verifying;
};

// True when an entry's name equals `name` with A-Z and a-z taken as the same.
bool player_list_contains_name(const std::vector<Player>& entries, std::string_view name);

// `hosting` is kept by the exit hook the start leaves for the supervisor, which stops public
// sharing after every end of the process. Pass `options` as a named object: g++ 12 destroys a
// temporary among the arguments of an awaited call twice.
boost::asio::awaitable<Result<LocalServerStatus>> start_local_server(std::shared_ptr<core::AppHandle> app,
                                                                     LocalServerState state,
                                                                     std::shared_ptr<hosting::LocalHostingState> hosting,
                                                                     StartOptions options);

}  // namespace ruvo::server

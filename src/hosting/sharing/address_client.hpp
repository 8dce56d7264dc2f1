#pragma once
// The only way the launcher talks to the address service: one request on an authenticated
// session, reused for the same owner for up to 480 seconds, one request at a time.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/hosting_address_state.hpp"

namespace ruvo::hosting {

inline constexpr std::chrono::seconds address_session_reuse{480};
inline constexpr std::chrono::seconds address_open_limit{10};
inline constexpr std::chrono::seconds address_reply_limit_time{12};
inline constexpr std::chrono::seconds address_send_limit{5};

// endpoints().address_service + "/local-hosting"
std::string address_service_endpoint();

// Closes the cached session, unless a request holds it. Called before the runtime ends: a
// connection must not outlive the executor it was opened on.
void drop_address_session(HostingAddressState& state);

// The reply's data (null when it had none), or a finished user message.
boost::asio::awaitable<Result<nlohmann::ordered_json>> address_service_request(
    std::shared_ptr<core::AppHandle> app, HostingAddressState& state, std::string account_id, std::string op,
    std::string server_id, std::string name);

}  // namespace ruvo::hosting

#pragma once
// Public sharing of the local server through the maker's relay. This version has no relay
// agent, so no sharing session ever starts: the state keeps the phase and message the front end
// polls, stopping sharing only resets them, and the status reports the server as not shared.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::hosting {

// The local port reported while no relay configuration resolves.
inline constexpr std::uint16_t default_local_hosting_port = 25566;

struct LocalHostingState {
    static constexpr std::string_view managed_state_name = "LocalHostingState";

    std::mutex mutex;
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

// Ends sharing: afterwards no session runs, the phase is "offline" and the message is none.
// Never fails; may be called any number of times.
void stop_public_sharing(LocalHostingState& state);

// Whether a sharing session runs; none can be opened in this version.
bool is_sharing_active(LocalHostingState& state);

// The sharing status: not configured (no relay configuration resolves in this version), the
// phase ("offline" when none was set) and the message.
HostingStatus local_hosting_status(core::AppHandle& app, LocalHostingState& state);

// The start of public sharing; answers that this version cannot share.
Result<HostingStatus> start_public_sharing(core::AppHandle& app, LocalHostingState& state);

}  // namespace ruvo::hosting

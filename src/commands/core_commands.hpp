#pragma once
// The commands answered in the core: each reads or moves one process-wide value, sends one
// message to the presence thread, writes an empty journal or asks the window framework for
// something, on the calling thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::commands {

// How long after its last request the in-game interface mod still counts as connected.
inline constexpr std::uint64_t ruvoui_contact_window_ms = 12'000;

bool get_minecraft_running();

// Whether the mod was in contact within the window while the game runs.
bool ruvoui_connected(bool game_running, std::uint64_t last_seen_ms, std::uint64_t now_ms);
bool get_ruvoui_connected();

struct GuestJoinEndpoint {
    std::string host;
    std::uint16_t port = 0;
};

constexpr auto json_fields(json::For<GuestJoinEndpoint>) {
    return json::record<GuestJoinEndpoint>("GuestJoinEndpoint", json::field("host", &GuestJoinEndpoint::host),
                                           json::field("port", &GuestJoinEndpoint::port));
}

// 127.0.0.1 and the guest proxy's last bound port; neither starts nor checks the proxy.
GuestJoinEndpoint get_guest_join_endpoint();

void cancel_resource_pack_conversions();
void dev_simulate_login_rate_limit(std::uint32_t count);
void set_discord_presence_hidden(bool hidden);
void clear_discord_activity();
void set_discord_activity(std::string details, std::optional<std::string> state);

// Replaces the crash-fix undo journal with an empty one, without reading it first.
Result<void> clear_crash_fix_undo_history();
Result<void> clear_crash_fix_undo_history_in(const std::filesystem::path& launcher_data_dir);

// The web view of this platform has no memory target level, so there is nothing to set.
Result<void> set_window_memory_mode(core::WindowHandle& window, bool low);
// Developer tools stay closed in every build.
void toggle_devtools(core::WindowHandle& window);

// Refuses while the application closes, then starts public sharing with its network check.
Result<hosting::HostingStatus> local_hosting_start(std::shared_ptr<core::AppHandle> app, hosting::LocalHostingState& hosting,
                                                   server::LocalServerState& server);
// Stops public sharing, then answers the sharing status.
hosting::HostingStatus local_hosting_stop(core::AppHandle& app, hosting::LocalHostingState& hosting);

}  // namespace ruvo::commands

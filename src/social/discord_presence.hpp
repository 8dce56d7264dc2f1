#pragma once
// The Discord presence thread: the one place that talks to the Discord client. Everyone else
// sends it commands through the presence channel (social/presence.hpp).

#include <memory>
#include <string>
#include <string_view>

#include "social/presence.hpp"
#include "social/rich_presence_client.hpp"

namespace ruvo::social {

// The application id used when DISCORD_APPLICATION_ID is unset or blank. This product has no
// Discord application registered yet, so there is none and presence stays off.
inline constexpr std::string_view builtin_discord_application_id = "";

inline constexpr std::string_view presence_disabled_text =
    "[VO] Discord Rich Presence disabled: set DISCORD_APPLICATION_ID or discord_presence::DISCORD_APPLICATION_ID";

// DISCORD_APPLICATION_ID trimmed, else the built-in id trimmed; empty when neither has one.
std::string discord_application_id();

// The thread's body: tries to connect once, then handles commands in order until Shutdown,
// which clears and closes a live connection. Dropping `receiver` at the end closes the channel,
// so later commands are dropped by their senders.
void run_presence_thread(RichPresenceClient& client, std::unique_ptr<PresenceReceiver> receiver);

// Once per process: without an application id, prints the disabled line on standard error and
// starts nothing; otherwise opens the channel and starts the presence thread, detached. A later
// call, or one while another receiver holds the channel, starts nothing.
void start_discord_presence();

}  // namespace ruvo::social

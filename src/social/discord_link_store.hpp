#pragma once
// The linked Discord account on disk ("discord.json": the user id and name, never a token) and
// the status the front end shows.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::social {

inline constexpr std::string_view discord_comms_access_note =
    "Apply under Application \u2192 Discord Social SDK \u2192 Comms Access after account linking, Rich Presence, "
    "game invites, and the unified friends list are live.";

struct StoredDiscordAccount {
    std::string discord_user_id;
    std::string username;
};

constexpr auto json_fields(json::For<StoredDiscordAccount>) {
    using json::field;
    using A = StoredDiscordAccount;
    return json::record<A>("StoredDiscordAccount", field("discord_user_id", &A::discord_user_id).or_empty(),
                           field("username", &A::username).or_empty())
        .object_only();
}

struct DiscordStatus {
    bool linked = false;
    std::string discord_user_id;
    std::string username;
    bool sdk_ready = false;
    std::string comms_access_note{discord_comms_access_note};
    // The presence thread's "disabled" line when no application id is set, else empty: the page
    // shows why the presence switch and the link cannot work.
    std::string presence_disabled;
};

constexpr auto json_fields(json::For<DiscordStatus>) {
    using json::field;
    using S = DiscordStatus;
    return json::record<S>("DiscordStatus", field("linked", &S::linked), field("discord_user_id", &S::discord_user_id),
                           field("username", &S::username), field("sdk_ready", &S::sdk_ready),
                           field("comms_access_note", &S::comms_access_note),
                           field("presence_disabled", &S::presence_disabled));
}

// "<app data>/discord.json".
Result<std::filesystem::path> discord_store_path(core::AppHandle& app);
// The account written pretty, atomically, its folders created.
Result<void> save_discord_store(core::AppHandle& app, const StoredDiscordAccount& account);

// Stores the trimmed id and name; an empty id is refused and nothing is written.
Result<DiscordStatus> complete_discord_link(core::AppHandle& app, std::string discord_user_id, std::string username);
// Removes discord.json when there is one.
Result<DiscordStatus> unlink_discord(core::AppHandle& app);
// Reads the account; a file that still holds token members is rewritten without them.
Result<DiscordStatus> get_discord_status(core::AppHandle& app);

// A Discord Social SDK library beside the program, else DISCORD_SOCIAL_SDK_PATH; never loaded.
bool discord_sdk_present(core::AppHandle& app);

}  // namespace ruvo::social

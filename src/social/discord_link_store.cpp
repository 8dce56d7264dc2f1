/*
 * Keeps the linked Discord account in one JSON file and builds the status for the front end from
 * that file, a search for the SDK library and the application id. Linking and unlinking change the
 * file first and then finish through get_discord_status, so their answer is read back from disk
 * instead of being put together from the arguments. Nothing is cached between calls, which makes
 * the file the only record of a link.
 */
#include "social/discord_link_store.hpp"

#include <array>
#include <cstdlib>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "social/discord_presence.hpp"

namespace ruvo::social {

namespace fs = std::filesystem;

namespace {

// Every platform's names are tried on every platform; one hit is enough.
constexpr std::array<std::string_view, 5> sdk_library_names = {
    "discord_partner_sdk.dll", "discord_partner_sdk.so", "libdiscord_partner_sdk.so",
    "libdiscord_partner_sdk.dylib", "discord_social_sdk.dll"};

// Names an older front end stored beside the account; the launcher keeps no Discord token.
constexpr std::array<std::string_view, 3> token_member_names = {"\"access_token\"", "\"refresh_token\"",
                                                                "\"relationship_ids\""};

// The error_code overload keeps a failed lookup from throwing; such a path then counts as absent.
bool path_exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// Searches the raw text because the parsed record has no field in which these members would show
// up. The quotes belong to the search, so a longer key such as "my_access_token" does not match.
bool holds_token_members(std::string_view text) {
    for (const auto name : token_member_names)
        if (text.find(name) != std::string_view::npos) return true;
    return false;
}

}  // namespace

Result<fs::path> discord_store_path(core::AppHandle& app) {
    const auto base = app.app_data_dir();
    if (!base) return fail("The application's data folder is unknown.");
    return *base / "discord.json";
}

Result<void> save_discord_store(core::AppHandle& app, const StoredDiscordAccount& account) {
    auto path = discord_store_path(app);
    if (!path) return fail(path.error());
    std::error_code error;
    // Folders that already exist leave the error clear, so only a real failure stops the save.
    fs::create_directories(path->parent_path(), error);
    if (error) return fail(os_error_text(error.value()));
    return core::write_file_atomic(*path, json::write_record_pretty(account));
}

Result<DiscordStatus> complete_discord_link(core::AppHandle& app, std::string discord_user_id, std::string username) {
    StoredDiscordAccount account{std::string(core::trim_white_space(discord_user_id)),
                                 std::string(core::trim_white_space(username))};
    // Checked after trimming, so an id of blanks alone is refused before the file is touched. An
    // empty username is accepted.
    if (account.discord_user_id.empty()) return fail("Discord user id is empty");
    if (auto saved = save_discord_store(app, account); !saved) return fail(saved.error());
    return get_discord_status(app);
}

Result<DiscordStatus> unlink_discord(core::AppHandle& app) {
    auto path = discord_store_path(app);
    if (!path) return fail(path.error());
    std::error_code error;
    // A missing file is not an error for remove, so unlinking twice succeeds both times.
    fs::remove(*path, error);
    if (error) return fail(os_error_text(error.value()));
    return get_discord_status(app);
}

Result<DiscordStatus> get_discord_status(core::AppHandle& app) {
    auto path = discord_store_path(app);
    if (!path) return fail(path.error());
    DiscordStatus status;
    // Without a file the status keeps its defaults and reads as not linked; a file that cannot be
    // read or parsed is an error instead.
    if (path_exists(*path)) {
        auto text = core::read_file_bytes(*path);
        if (!text) return fail(os_error_text(text.error()));
        if (!core::is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
        auto account = json::read_text<StoredDiscordAccount>(*text);
        if (!account) return fail(account.error());
        if (!core::trim_white_space(account->discord_user_id).empty()) {
            // Writing the parsed record back drops the token members, since it holds just the id
            // and the name. This has to come before the moves below, which take both strings out
            // of the account.
            if (holds_token_members(*text)) {
                if (auto rewritten = save_discord_store(app, *account); !rewritten) return fail(rewritten.error());
            }
            status.linked = true;
            status.discord_user_id = std::move(account->discord_user_id);
            status.username = std::move(account->username);
        }
    }
    status.sdk_ready = discord_sdk_present(app);
    if (discord_application_id().empty()) status.presence_disabled = presence_disabled_text;
    return status;
}

bool discord_sdk_present(core::AppHandle& app) {
    if (const auto dir = app.resource_dir()) {
        for (const auto name : sdk_library_names)
            if (path_exists(*dir / name)) return true;
    }
    // Any existing path counts here, file or folder; an unset variable means not present.
    const char* given = std::getenv("DISCORD_SOCIAL_SDK_PATH");
    return given != nullptr && path_exists(given);
}

}  // namespace ruvo::social

/*
 * Answers simple commands by forwarding to the parts of the program that own the state: flags and
 * ports are loaded, presence changes go out as messages, and the undo journal is left to the crash
 * code. Where a command needs process-wide input, such as the clock or the launcher folder, an
 * outer function gathers it and an inner one takes it as parameters, so the inner one can be
 * called with chosen values.
 */
#include "commands/core_commands.hpp"

#include "accounts/simulated_login.hpp"
#include "commands/launcher_folder.hpp"
#include "core/command_body.hpp"
#include "core/unix_time.hpp"
#include "crash/undo_store.hpp"
#include "launch/game_running.hpp"
#include "relay/guest_proxy_port.hpp"
#include "resource_packs/conversion_generation.hpp"
#include "social/presence.hpp"
#include "social/ruvoui_contact.hpp"

namespace ruvo::commands {

bool get_minecraft_running() { return launch::MINECRAFT_RUNNING.load(); }

bool ruvoui_connected(bool game_running, std::uint64_t last_seen_ms, std::uint64_t now_ms) {
    if (!game_running || last_seen_ms == 0) return false;
    // The subtraction is unsigned, so a contact time ahead of now would wrap to a huge age; it
    // counts as age 0 instead. Last seen at 8000, the mod is connected at 20000 (age 12000) and no
    // longer at 20001.
    const std::uint64_t since = now_ms > last_seen_ms ? now_ms - last_seen_ms : 0;
    return since <= ruvoui_contact_window_ms;
}

bool get_ruvoui_connected() {
    // Two separate reads; nothing keeps them consistent with each other.
    const bool running = launch::MINECRAFT_RUNNING.load();
    const std::uint64_t last_seen = social::RUVOUI_LAST_SEEN_MS.load();
    return ruvoui_connected(running, last_seen, core::unix_time_ms());
}

GuestJoinEndpoint get_guest_join_endpoint() { return {"127.0.0.1", relay::guest_proxy_bound_port.load()}; }

void cancel_resource_pack_conversions() { resource_packs::supersede_resource_pack_conversions(); }

void dev_simulate_login_rate_limit(std::uint32_t count) { accounts::simulate_login_rate_limits(count); }

void set_discord_presence_hidden(bool hidden) { social::send_presence_command(social::SetHidden{hidden}); }

void clear_discord_activity() { social::send_presence_command(social::ClearActivity{}); }

void set_discord_activity(std::string details, std::optional<std::string> state) {
    // An absent state is sent as empty text, so the receiver sees no difference between the two.
    social::send_discord_activity(std::move(details), state.value_or(""));
}

Result<void> clear_crash_fix_undo_history() {
    const auto folder = launcher_data_dir();
    if (!folder) return fail(core::not_available_text("clear_crash_fix_undo_history"));
    return clear_crash_fix_undo_history_in(*folder);
}

Result<void> clear_crash_fix_undo_history_in(const std::filesystem::path& launcher_data_dir) {
    return crash::clear_crash_fix_undo_store(launcher_data_dir);
}

}  // namespace ruvo::commands

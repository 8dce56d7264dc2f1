/*
 * Edited game rules are checked as a whole against the list for the server's version, then sent to
 * a running server as console lines, and last merged into the active world's rules file. A refused
 * rule therefore stops the command before anything is sent or stored.
 */
#include "server/admin/world_rules.hpp"

#include <algorithm>

#include "server/config/server_config.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/files/setting_value.hpp"
#include "server/process/console_command.hpp"
#include "server/state/command_hints.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

Result<void> store_world_rules(const std::filesystem::path& world_dir, const std::map<std::string, std::string>& rules) {
    const auto path = world_dir / rules_file_name;
    auto stored = read_server_json_bounded(path);
    // Stopping here keeps a rules file that cannot be read from being replaced by one holding just
    // the edits.
    if (!stored) return fail(std::move(stored.error()));
    for (const auto& [key, value] : rules) stored->insert_or_assign(key, value);
    return write_rules_json(path, *stored);
}

Result<void> check_world_rules(const std::filesystem::path& server_dir, std::string_view version,
                               const std::map<std::string, std::string>& rules) {
    // The list depends on the server folder as well as the version, so the caller passes both.
    const auto schema = game_rule_command_hints(server_dir, version);
    for (const auto& [key, value] : rules) {
        const auto entry = std::find_if(schema.begin(), schema.end(), [&](const SchemaEntry& e) { return e.key == key; });
        if (entry == schema.end()) return fail(std::string(unknown_rule_text));
        if (auto valid = check_game_rule_value(*entry, value); !valid) return valid;
    }
    return {};
}

boost::asio::awaitable<Result<void>> local_server_set_rules(std::shared_ptr<core::AppHandle> app,
                                                            LocalServerState& state,
                                                            std::map<std::string, std::string> rules) {
    if (auto open = ensure_not_closing(state); !open) co_return open;
    auto dir = local_server_dir(*app);
    if (!dir) co_return fail(std::move(dir.error()));
    auto config = load_server_config(*dir);
    if (!config) co_return fail(std::move(config.error()));
    if (auto checked = check_world_rules(*dir, config->version, rules); !checked) co_return checked;
    auto world = resolve_property_path(*dir);
    if (!world) co_return fail(std::move(world.error()));
    if (is_server_running(state)) {
        for (const auto& [key, value] : rules) {
            // One line per rule in key order: the key "keepInventory" with the value "true" gives
            // "gamerule keepInventory true". A failed send ends the command before the store, and
            // lines sent earlier are not taken back.
            std::string line = "gamerule " + key + " " + value;
            auto sent = co_await send_server_console_command(state, std::move(line));
            if (!sent) co_return sent;
        }
        co_return store_world_rules(*world, rules);
    }
    // The guard is a named local so that it lives until the store below has returned.
    auto guard = ensure_server_stopped(state);
    if (!guard) co_return fail(std::move(guard.error()));
    co_return store_world_rules(*world, rules);
}

}  // namespace ruvo::server

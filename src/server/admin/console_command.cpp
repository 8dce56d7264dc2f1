/*
 * Sends the owner's console line to the server and remembers a game rule that it sets. The line is
 * split into words, checked against the rules known for the configured version and turned into a
 * RememberedRule before it is sent; the rule is stored only after sending succeeded. Other lines
 * pass through with nothing remembered.
 */
#include "server/admin/console_command.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"
#include "server/admin/world_rules.hpp"
#include "server/config/server_config.hpp"
#include "server/files/game_rule_schema.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/files/setting_value.hpp"
#include "server/process/console_command.hpp"
#include "server/state/command_hints.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

namespace {

// The scalar at `at` and its length in bytes; the line was already checked as UTF-8 by then or
// is not, in which case a byte is its own piece and never white space.
bool white_space_at(std::string_view text, std::size_t at, std::size_t& length) {
    const auto step = core::decode_utf8_step(text.substr(at));
    // console_words advances by this length, so a zero would keep its loop on the same byte
    // forever.
    length = step.length == 0 ? 1 : step.length;
    return step.valid && core::is_unicode_white_space(step.value);
}

bool is_gamerule_word(std::string_view word) { return word == "gamerule" || word == "minecraft:gamerule"; }

}  // namespace

// The words are views into the caller's line, which must outlive them. In "/gamerule  x true" the
// second space finds at equal to start, so the double space adds no empty word.
std::vector<std::string_view> console_words(std::string_view line) {
    std::string_view text = core::trim_white_space(line);
    if (text.starts_with('/')) text.remove_prefix(1);
    std::vector<std::string_view> words;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 1;
        if (white_space_at(text, at, length)) {
            if (at > start) words.push_back(text.substr(start, at - start));
            start = at + length;
        }
        at += length;
    }
    if (at > start) words.push_back(text.substr(start, at - start));
    return words;
}

Result<std::optional<RememberedRule>> rule_to_remember(const std::filesystem::path& server_dir, std::string_view line) {
    const auto words = console_words(line);
    if (words.size() != 3 || !is_gamerule_word(words[0])) return std::optional<RememberedRule>{};
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    const auto rules = game_rule_command_hints(server_dir, config->version);
    std::string key(words[1]);
    // With namespaced rules, a typed "foo" is looked up and stored as "minecraft:foo"; a key that
    // already has a colon stays as typed.
    if (uses_namespaced_game_rules(config->version) && key.find(':') == std::string::npos) key = "minecraft:" + key;
    const auto entry = std::find_if(rules.begin(), rules.end(), [&](const SchemaEntry& e) { return e.key == key; });
    // An unknown rule or a bad value is no error here: nothing is remembered and the line still
    // goes to the server.
    if (entry == rules.end() || !check_game_rule_value(*entry, words[2])) return std::optional<RememberedRule>{};
    auto world = resolve_property_path(server_dir);
    if (!world) return fail(std::move(world.error()));
    return std::optional<RememberedRule>{RememberedRule{std::move(*world), std::move(key), std::string(words[2])}};
}

Result<void> store_world_rule(const RememberedRule& rule) {
    return store_world_rules(rule.world_dir, {{rule.key, rule.value}});
}

boost::asio::awaitable<Result<void>> local_server_command(std::shared_ptr<core::AppHandle> app,
                                                          LocalServerState& state, std::string command) {
    if (auto open = ensure_not_closing(state); !open) co_return open;
    auto dir = local_server_dir(*app);
    if (!dir) co_return fail(std::move(dir.error()));
    // Worked out before the command is moved away below; the rule holds its own strings. An error
    // here means that the line is not sent.
    auto rule = rule_to_remember(*dir, command);
    if (!rule) co_return fail(std::move(rule.error()));
    auto sent = co_await send_server_console_command(state, std::move(command));
    if (!sent) co_return sent;
    if (*rule) co_return store_world_rule(**rule);
    co_return Result<void>{};
}

}  // namespace ruvo::server

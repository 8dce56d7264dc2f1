/*
 * Turns a partly typed command line into a usage text and a list of completions. The line is split
 * into complete tokens and a partial one: the complete tokens choose the place in the installed
 * command tree, and the partial one filters what is offered there. Fixed rules by command name
 * step in when there is no command report or the tree offers nothing at that place, and the
 * built-in command names when no token is complete. Game rules are built by joining the version's
 * schema with the tree's gamerule node, and serve both the suggestions and
 * game_rule_command_hints.
 */
#include "server/state/command_hints.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "server/admin/game_rule_schema.hpp"
#include "server/admin/player_suggestions.hpp"
#include "server/state/command_catalogue.hpp"

namespace ruvo::server {

namespace {

using Candidates = std::vector<std::pair<std::string, std::string>>;

// Goes only with rules that the tree lists and the schema does not know.
constexpr std::string_view tree_rule_note =
    "Loaded from the installed Minecraft command data. The current value is read from your saved world when available.";

// "/gamemode cre" gives complete {"gamemode"}, partial "cre" and first "gamemode". With a space at
// the end, "gamemode " gives the same complete list and an empty partial, which means that the
// next word is about to start.
struct TypedLine {
    std::vector<std::string> complete;
    std::string partial;
    std::string first;  // the first token, complete or partial
};

// Drops leading white space and then a single slash. Spaces are recognised by decoded character,
// not by byte, so Unicode spaces separate tokens too, and a run of spaces makes no empty token.
TypedLine split_typed(std::string_view input) {
    std::string_view text = input;
    while (!text.empty()) {
        const auto step = core::decode_utf8_step(text);
        if (!core::is_unicode_white_space(step.value)) break;
        text.remove_prefix(step.length);
    }
    if (text.starts_with('/')) text.remove_prefix(1);
    std::vector<std::string> tokens;
    std::string current;
    bool ends_in_space = false;
    while (!text.empty()) {
        const auto step = core::decode_utf8_step(text);
        ends_in_space = core::is_unicode_white_space(step.value);
        if (ends_in_space) {
            if (!current.empty()) tokens.push_back(std::exchange(current, {}));
        } else {
            current.append(text.substr(0, step.length));
        }
        text.remove_prefix(step.length);
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    TypedLine line;
    // Has to be copied before the last token is moved out below, since with one token the front
    // and the back are the same string.
    if (!tokens.empty()) line.first = tokens.front();
    if (!ends_in_space && !tokens.empty()) {
        line.partial = std::move(tokens.back());
        tokens.pop_back();
    }
    line.complete = std::move(tokens);
    return line;
}

// Gives none for a leaf and for malformed data alike, so callers need no shape checks of their
// own. The pointer leads into the given tree and is valid only as long as that tree.
const nlohmann::json* children_of(const nlohmann::json& node) {
    if (!node.is_object()) return nullptr;
    const auto children = node.find("children");
    return children != node.end() && children->is_object() ? &*children : nullptr;
}

bool is_argument(const nlohmann::json& node) {
    if (!node.is_object()) return false;
    const auto type = node.find("type");
    return type != node.end() && type->is_string() && *type == "argument";
}

// A missing key and a value that is not a string both give an empty text, so callers can compare
// the result directly.
std::string text_field(const nlohmann::json& node, const char* key) {
    if (!node.is_object()) return {};
    const auto value = node.find(key);
    return value != node.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// The JSON library keeps object keys sorted by default, so "first" means first by name, not by
// place in the file.
const nlohmann::json* first_argument_child(const nlohmann::json& children) {
    for (const auto& [name, child] : children.items()) {
        if (is_argument(child)) return &child;
    }
    return nullptr;
}

// The node the complete tokens lead to, or none when the tree has no way there.
const nlohmann::json* follow_tokens(const nlohmann::json& root, const std::vector<std::string>& tokens) {
    const nlohmann::json* node = &root;
    for (const auto& token : tokens) {
        const auto* children = children_of(*node);
        if (children == nullptr) return nullptr;
        const auto named = children->find(token);
        // A child with the token's own name wins; otherwise the token is taken as the value of the
        // first argument, without a check that it fits the parser. In "kick Alex " the word Alex
        // names no child and so leads on to the argument node.
        node = named != children->end() ? &*named : first_argument_child(*children);
        if (node == nullptr) return nullptr;
    }
    return node;
}

// Reads the player files on the first get() and keeps the result, so a request that offers no
// players does not read them. It holds a reference to the path, which must outlive it.
class PlayerNames {
public:
    explicit PlayerNames(const std::filesystem::path& dir) : dir_(dir) {}
    const std::vector<std::string>& get() {
        if (!names_) names_ = read_player_list_files(dir_);
        return *names_;
    }

private:
    const std::filesystem::path& dir_;
    std::optional<std::vector<std::string>> names_;
};

// Literals offer their own name, player parsers the known players and booleans both values. Other
// parsers add nothing, and an empty result is what lets the caller turn to the fixed values.
void add_tree_candidates(const nlohmann::json& node, PlayerNames& players, Candidates& out) {
    const auto* children = children_of(node);
    if (children == nullptr) return;
    for (const auto& [name, child] : children->items()) {
        if (text_field(child, "type") == "literal") {
            out.emplace_back(name, "Command option");
            continue;
        }
        const auto parser = text_field(child, "parser");
        if (parser == "minecraft:game_profile" || parser == "minecraft:entity") {
            for (const auto& player : players.get()) out.emplace_back(player, "Player or selector");
        } else if (parser == "brigadier:bool") {
            out.emplace_back("true", "Boolean");
            out.emplace_back("false", "Boolean");
        }
    }
}

// Starts from the first token even if it is still partial, so "seed" shows its usage before a
// space is typed. The paths also stay in `lines`, which the caller passes on as the hint's tree.
std::string tree_usage(const nlohmann::json& root, const std::string& first, std::vector<std::string>& lines) {
    if (first.empty()) return {};
    const auto* children = children_of(root);
    if (children == nullptr) return {};
    const auto command = children->find(first);
    if (command == children->end()) return {};
    walk_command_tree(*command, first, lines, 0);
    return fmt::format("{}", fmt::join(lines, " \u00b7 "));
}

std::string builtin_usage(const std::string& command) {
    for (const auto& row : builtin_command_help()) {
        if (row.name == command) return std::string(row.syntax);
    }
    return fmt::format("Use help {} for server or plugin syntax.", command);
}

void add_values(Candidates& out, std::initializer_list<std::string_view> values) {
    for (auto value : values) out.emplace_back(std::string(value), "Syntax suggestion");
}

// Entries that start with "@" are selectors, and are left out where only a player's name will do,
// as for whitelist add.
void add_players(Candidates& out, const std::vector<std::string>& players, bool with_selectors) {
    for (const auto& player : players) {
        if (with_selectors || !player.starts_with('@')) out.emplace_back(player, "Syntax suggestion");
    }
}

// Bundles references to the locals of one command_hints_for_version call and must not be kept
// beyond it.
struct FixedStep {
    const std::filesystem::path& dir;
    std::string_view version;
    const std::optional<Report>& report;
    PlayerNames& players;
};

// Declared ahead because add_fixed_values needs the rules, while the definition builds on
// tree_rule further down.
std::vector<SchemaEntry> rules_with(const std::filesystem::path& dir, std::string_view version,
                                    const std::optional<Report>& report);

// n counts finished words, so n == 1 means that the word after the command is being typed. For
// "time set " n is 2 and second is "set", which offers day, night, noon and midnight.
void add_fixed_values(const std::vector<std::string>& complete, FixedStep step, Candidates& out) {
    const auto n = complete.size();
    if (n == 0) return;
    const auto& command = complete.front();
    const std::string second = n > 1 ? complete[1] : std::string();
    if (command == "time" && n == 1) return add_values(out, {"set", "add", "query"});
    if (command == "time" && n == 2 && second == "set") return add_values(out, {"day", "night", "noon", "midnight"});
    if (command == "weather" && n == 1) return add_values(out, {"clear", "rain", "thunder"});
    if (command == "difficulty" && n == 1) return add_values(out, {"peaceful", "easy", "normal", "hard"});
    if (command == "gamemode" && n == 1) return add_values(out, {"survival", "creative", "adventure", "spectator"});
    if (command == "gamemode" && n == 2) return add_players(out, step.players.get(), true);
    if (command == "datapack" && n == 1) return add_values(out, {"list", "enable", "disable"});
    if (command == "whitelist" && n == 1) return add_values(out, {"on", "off", "list", "add", "remove", "reload"});
    if (command == "whitelist" && n == 2 && (second == "add" || second == "remove")) {
        return add_players(out, step.players.get(), false);
    }
    if (command == "gamerule" && (n == 1 || n == 2)) {
        const auto rules = rules_with(step.dir, step.version, step.report);
        if (n == 1) {
            for (const auto& rule : rules) out.emplace_back(rule.key, "Syntax suggestion");
            return;
        }
        const auto rule = std::ranges::find_if(rules, [&](const SchemaEntry& e) { return e.key == second; });
        // Only boolean rules have values to offer; a number or an unknown rule leaves the list
        // empty.
        if (rule != rules.end() && rule->kind == "boolean") add_values(out, {"true", "false"});
        return;
    }
    static constexpr std::array<std::string_view, 9> player_commands{"op",   "deop", "ban",   "pardon", "kick",
                                                                     "give", "tell", "tp", "clear"};
    if (n == 1 && std::ranges::find(player_commands, command) != player_commands.end()) {
        add_players(out, step.players.get(), true);
    }
}

// Each suggestion carries the whole line, not just the new word: "/gamemode cr" keeps "creative"
// and gives "gamemode creative ", without the slash and with a space ready for the next word.
// Matching ignores case, and candidates keep their order until the limit is reached.
std::vector<CommandSuggestion> filter_candidates(const Candidates& candidates, const TypedLine& line) {
    std::string prefix;
    for (const auto& token : line.complete) prefix += token + " ";
    const std::string partial = core::to_lower_unicode(line.partial);
    std::vector<CommandSuggestion> kept;
    for (const auto& [value, detail] : candidates) {
        if (kept.size() == command_suggestion_limit) break;
        if (!partial.empty() && !core::to_lower_unicode(value).starts_with(partial)) continue;
        kept.push_back({prefix + value + " ", value, detail});
    }
    return kept;
}

std::optional<std::int64_t> int64_property(const nlohmann::json& node, const char* key) {
    if (!node.is_object()) return std::nullopt;
    const auto properties = node.find("properties");
    if (properties == node.end() || !properties->is_object()) return std::nullopt;
    const auto value = properties->find(key);
    if (value == properties->end()) return std::nullopt;
    // The library also answers true to is_number_integer for unsigned values, so these are handled
    // first. Otherwise a value above the signed maximum would be converted to a wrong number
    // instead of being refused.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

// Accepts a rule only if its first argument is an integer or a boolean; others give none and are
// left out of the list.
std::optional<SchemaEntry> tree_rule(const std::string& name, const nlohmann::json& node,
                                     const std::vector<SchemaEntry>& schema) {
    const auto* children = children_of(node);
    if (children == nullptr) return std::nullopt;
    const auto* argument = first_argument_child(*children);
    if (argument == nullptr) return std::nullopt;
    const auto parser = text_field(*argument, "parser");
    std::string kind;
    if (parser == "brigadier:integer") {
        kind = "number";
    } else if (parser == "brigadier:bool") {
        kind = "boolean";
    } else {
        return std::nullopt;
    }
    const auto known = std::ranges::find_if(schema, [&](const SchemaEntry& e) { return e.key == name; });
    // A schema entry is used whole, with its own label, kind and bounds; the tree's bounds count
    // only for rules the schema lacks.
    if (known != schema.end()) return *known;
    // The prefix "minecraft:" is 10 characters long, so "minecraft:some_rule" gets the label "some
    // rule", while the key keeps its full name.
    std::string label = name.starts_with("minecraft:") ? name.substr(10) : name;
    std::ranges::replace(label, '_', ' ');
    return SchemaEntry{.key = name,
                       .label = std::move(label),
                       .kind = std::move(kind),
                       .min = int64_property(*argument, "min").value_or(0),
                       .max = int64_property(*argument, "max").value_or(1000000),
                       .note = std::string(tree_rule_note)};
}

// With a usable tree the result holds only the rules that the tree lists, in its order, and schema
// rules absent from it are dropped. If any step down the tree fails, or no rule is accepted, the
// full schema is returned.
std::vector<SchemaEntry> rules_with(const std::filesystem::path&, std::string_view version,
                                    const std::optional<Report>& report) {
    auto schema = game_rule_schema(version);
    if (!report) return schema;
    const auto* root = children_of(report->tree);
    if (root == nullptr) return schema;
    const auto gamerule = root->find("gamerule");
    if (gamerule == root->end()) return schema;
    const auto* rules = children_of(*gamerule);
    if (rules == nullptr) return schema;
    const bool namespaced = uses_namespaced_game_rules(version);
    std::vector<SchemaEntry> taken;
    for (const auto& [name, node] : rules->items()) {
        // For versions with namespaced rules, a name without a colon is skipped, so it is not
        // offered beside the namespaced ones.
        if (namespaced && name.find(':') == std::string::npos) continue;
        if (auto rule = tree_rule(name, node, schema)) taken.push_back(std::move(*rule));
    }
    return taken.empty() ? schema : taken;
}

}  // namespace

// Appends one path for each executable node, a node before its children, so "list" comes before
// "list uuids". A call adds at most one path and returns at once when 12 are there, so a list that
// starts empty never grows past 12. Depth 8 is the last level visited.
void walk_command_tree(const nlohmann::json& node, const std::string& path, std::vector<std::string>& usages,
                       std::uint8_t depth) {
    if (depth > 8 || usages.size() > 11) return;
    if (node.is_object()) {
        const auto executable = node.find("executable");
        if (executable != node.end() && executable->is_boolean() && executable->get<bool>()) usages.push_back(path);
    }
    const auto* children = children_of(node);
    if (children == nullptr) return;
    for (const auto& [name, child] : children->items()) {
        const std::string label = is_argument(child) ? "<" + name + ">" : name;
        walk_command_tree(child, path + " " + label, usages, static_cast<std::uint8_t>(depth + 1));
    }
}

// Without a command report for the version this is the plain schema.
std::vector<SchemaEntry> game_rule_command_hints(const std::filesystem::path& server_dir, std::string_view version) {
    return rules_with(server_dir, version, load_command_report(server_dir, version));
}

Result<CommandHints> command_hints_for_version(const std::filesystem::path& server_dir, std::string_view version,
                                               std::string_view input) {
    // The limit is in bytes, not characters, and is checked before the line is split or any file
    // is read.
    if (input.size() > command_input_limit) return fail("Command is too long.");
    const auto line = split_typed(input);
    const auto n = line.complete.size();
    CommandHints hints{.source = std::string(builtin_hints_source)};
    const auto report = load_command_report(server_dir, version);
    PlayerNames players(server_dir);
    const FixedStep fixed{server_dir, version, report, players};
    Candidates candidates;
    if (!report) {
        if (n > 0) {
            hints.usage = builtin_usage(line.complete.front());
            add_fixed_values(line.complete, fixed, candidates);
        }
    } else {
        hints.source = std::string(installed_hints_source);
        // With no complete token this stays at the root, so the candidates are the tree's own
        // commands.
        if (const auto* node = follow_tokens(report->tree, line.complete)) add_tree_candidates(*node, players, candidates);
        const auto usage = tree_usage(report->tree, line.first, hints.tree);
        if (n > 0) {
            hints.usage = usage.empty() ? builtin_usage(line.complete.front()) : usage;
            // The tree comes first; fixed values fill in only where it had none, such as at an
            // argument whose parser add_tree_candidates does not handle.
            if (candidates.empty()) add_fixed_values(line.complete, fixed, candidates);
        } else {
            hints.usage = usage;
        }
    }
    // Every built-in name goes in, and the filter below cuts them down by the partial word: "wh"
    // leaves only "whitelist". Once a command is complete the list may stay empty, since command
    // names would be wrong in that place.
    if (candidates.empty() && n == 0) {
        for (const auto& row : builtin_command_help()) candidates.emplace_back(std::string(row.name), std::string(row.description));
    }
    hints.suggestions = filter_candidates(candidates, line);
    return hints;
}

}  // namespace ruvo::server

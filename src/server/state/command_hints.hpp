#pragma once
// Completion for the server console: what may come next in the typed command, from the
// installed server's own command tree when there is one for its version, else from the
// built-in syntax table.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"
#include "server/files/schema_entry.hpp"
#include "server/state/command_report.hpp"

namespace ruvo::server {

inline constexpr std::size_t command_input_limit = 2048;
inline constexpr std::size_t command_suggestion_limit = 24;
inline constexpr std::string_view builtin_hints_source = "Built-in syntax hints";
inline constexpr std::string_view installed_hints_source = "Installed Minecraft command data";

struct CommandSuggestion {
    std::string insert;  // the whole console line after taking it, ending in one space
    std::string label;
    std::string detail;
    bool operator==(const CommandSuggestion&) const = default;
};

struct CommandHints {
    std::string source;
    std::vector<CommandSuggestion> suggestions;
    std::string usage;
    // The usage lines of the installed tree for the typed command, each on its own.
    std::vector<std::string> tree;
};

constexpr auto json_fields(json::For<CommandSuggestion>) {
    using json::field;
    return json::record<CommandSuggestion>("CommandSuggestion", field("insert", &CommandSuggestion::insert),
                                           field("label", &CommandSuggestion::label),
                                           field("detail", &CommandSuggestion::detail))
        .object_only();
}

constexpr auto json_fields(json::For<CommandHints>) {
    using json::field;
    return json::record<CommandHints>("CommandHints", field("source", &CommandHints::source),
                                      field("suggestions", &CommandHints::suggestions),
                                      field("usage", &CommandHints::usage), field("tree", &CommandHints::tree))
        .object_only();
}

// The hints for `input` on the server in `server_dir`, whose configured version is `version`.
Result<CommandHints> command_hints_for_version(const std::filesystem::path& server_dir, std::string_view version,
                                               std::string_view input);

// The game rules the installed server knows, else the built-in schema of its version.
std::vector<SchemaEntry> game_rule_command_hints(const std::filesystem::path& server_dir, std::string_view version);

// Appends the executable paths below `node` ("gamemode <gamemode> <target>"): at most 12
// lines, at most 8 levels down.
void walk_command_tree(const nlohmann::json& node, const std::string& path, std::vector<std::string>& usages,
                       std::uint8_t depth);

}  // namespace ruvo::server

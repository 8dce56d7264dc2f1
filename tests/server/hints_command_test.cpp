/*
 * Checks the suggestions and usage texts offered while a console command is typed.
 * command_hints_for_version uses the command tree saved in the server folder if it can be read and
 * belongs to the version asked for, and a built-in table otherwise; source tells which one
 * answered. Player names come from whitelist.json and ops.json. The same saved tree also supplies
 * game rules, with the fixed schema as the fallback. The tests build a small tree, save it with
 * with_report() and ask for hints on various inputs.
 */
#include "server/state/command_hints.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/admin/game_rule_schema.hpp"
#include "server/state/command_catalogue.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Keeps the order of the suggestions, which the tests compare as well.
std::vector<std::string> labels(const CommandHints& hints) {
    std::vector<std::string> out;
    for (const auto& s : hints.suggestions) out.push_back(s.label);
    return out;
}

// The executable key is written only when true. Passing {} for the children makes a null value
// instead of an empty object, so the tree holds both forms for nodes without children.
OrderedJson literal(OrderedJson children = OrderedJson::object(), bool executable = false) {
    OrderedJson node{{"type", "literal"}, {"children", std::move(children)}};
    if (executable) node["executable"] = true;
    return node;
}

// Unlike literal(), an argument is executable unless told otherwise, so each one ends a usage line
// of its own.
OrderedJson argument(std::string parser, OrderedJson children = OrderedJson::object(), bool executable = true) {
    OrderedJson node{{"type", "argument"}, {"parser", std::move(parser)}, {"children", std::move(children)}};
    if (executable) node["executable"] = true;
    return node;
}

// A small generated tree: file order differs from byte order on purpose.
OrderedJson small_tree() {
    OrderedJson many = OrderedJson::object();
    // Added from a13 down to a01, so lists that start with a01 show that the code sorts. Thirteen
    // is one more than the limit on usage lines.
    for (int i = 13; i >= 1; --i) many[fmt::format("a{:02}", i)] = literal({}, true);
    OrderedJson integer_rule = argument("brigadier:integer");
    integer_rule["properties"] = {{"min", -5}, {"max", 50}};
    // Neither bound fits a signed 64-bit integer: 1.5 is no whole number, and 9223372036854775808
    // is 2^63, one above the largest. The rule has to fall back to the default range.
    OrderedJson float_bounds = argument("brigadier:integer");
    float_bounds["properties"] = {{"min", 1.5}, {"max", 9223372036854775808u}};
    OrderedJson root = OrderedJson::object();
    root["zeta"] = literal({}, true);
    root["gamemode"] = literal({{"gamemode", argument("minecraft:gamemode", {{"target", argument("minecraft:entity")}})}});
    root["kick"] = literal({{"targets", argument("minecraft:game_profile", {{"reason", argument("minecraft:message")}})}});
    // One rule has an old plain name and the others are namespaced. "minecraft:words" takes a
    // string and "minecraft:bare" takes no value at all, so neither can be offered as a switch or
    // a number.
    root["gamerule"] = literal({
        {"minecraft:plain", literal({{"value", argument("brigadier:integer")}})},
        {"keepInventory", literal({{"value", argument("brigadier:bool")}}, true)},
        {"minecraft:odd_bounds", literal({{"value", float_bounds}})},
        {"minecraft:custom_rule", literal({{"value", integer_rule}})},
        {"minecraft:words", literal({{"value", argument("brigadier:string")}})},
        {"minecraft:bare", literal()},
    });
    root["many"] = literal(many);
    root["Beta"] = literal({}, true);
    // The children are a list where an object belongs, so walking past this node must find nothing
    // rather than fail.
    root["broken"] = OrderedJson{{"type", "literal"}, {"children", OrderedJson::array()}};
    // These bring the root to 27 commands, above the 24 that are offered.
    for (int i = 0; i < 20; ++i) root[fmt::format("cmd{:02}", i)] = literal({}, true);
    return OrderedJson{{"type", "root"}, {"children", root}};
}

class CommandHintsTest : public ::testing::Test {
protected:
    // One name in each file, so results show that both are read, whitelist first.
    void SetUp() override {
        dir.write("whitelist.json", R"([{"uuid":"1","name":"Steve"}])");
        dir.write("ops.json", R"([{"uuid":"2","name":"Alex"}])");
    }
    // A later call replaces the report of an earlier one. The ASSERT leaves only this helper, so a
    // failed write is reported while the calling test goes on.
    void with_report(std::string_view version = "1.20.1") {
        ASSERT_TRUE(write_command_report(dir.path(), version, small_tree()));
    }
    // A failed request is recorded and then gives empty hints, so the caller can go on comparing
    // without touching a missing value.
    CommandHints hints(std::string_view input, std::string_view version = "1.20.1") {
        auto result = command_hints_for_version(dir.path(), version, input);
        EXPECT_TRUE(result) << result.error();
        return result.value_or(CommandHints{});
    }
    test::TempDir dir;
};

TEST_F(CommandHintsTest, OffersBuiltInRowsForAnEmptyLine) {
    // Blanks, a leading slash and the wide space U+3000 are all stripped, so each of these counts
    // as an empty line.
    for (std::string input : {"", "   ", "/", " \u3000/"}) {
        const auto h = hints(input);
        EXPECT_EQ(h.source, builtin_hints_source) << input;
        EXPECT_EQ(h.usage, "") << input;
        // No report was written in this test, so the rows come from the built-in table, cut to 24.
        ASSERT_EQ(h.suggestions.size(), 24u) << input;
        EXPECT_EQ(h.suggestions.front(), (CommandSuggestion{"help ", "help", "Show server command help"})) << input;
        EXPECT_EQ(h.suggestions.back().label, "enchant") << input;
    }
}

TEST_F(CommandHintsTest, CompletesFromTheBuiltInTable) {
    struct Case {
        std::string input;
        std::vector<std::string> labels;
        // An empty text means that the usage is not checked, not that it has to be empty.
        std::string usage;
        std::string first_insert;  // empty: not checked
    };
    // A space at the end asks for the next word, while "time set" without one still completes
    // "set". Arguments match by their beginning without regard to case: "s" finds Steve and
    // "keepinv" finds keepInventory. The command name does respect case, so "TIME" is unknown. An
    // insert replaces the whole line, tidied: "  /time   set n" becomes "time set night ".
    const std::vector<Case> cases{
        {"t", {"tell", "time", "tp", "team", "tag", "title", "tellraw", "tick"}, "", "tell "},
        {"time ", {"set", "add", "query"}, "time <set|add|query> <value>", "time set "},
        {"  /time   set n", {"night", "noon"}, "time <set|add|query> <value>", "time set night "},
        {"TIME ", {}, "Use help TIME for server or plugin syntax.", ""},
        {"time set", {"set"}, "time <set|add|query> <value>", "time set "},
        {"whitelist add ", {"Steve", "Alex"}, "whitelist <on|off|list|add|remove|reload> [player]", ""},
        {"kick ", {"@a", "@p", "@s", "@e", "@r", "Steve", "Alex"}, "kick <player> [reason]", "kick @a "},
        {"kick s", {"Steve"}, "kick <player> [reason]", ""},
        {"kick @", {"@a", "@p", "@s", "@e", "@r"}, "kick <player> [reason]", ""},
        {"gamemode creative ", {"@a", "@p", "@s", "@e", "@r", "Steve", "Alex"}, "", ""},
        {"gamerule keepInventory ", {"true", "false"}, "gamerule <rule> [value]", ""},
        {"gamerule randomTickSpeed ", {}, "gamerule <rule> [value]", ""},
        {"gamerule keepinv", {"keepInventory"}, "gamerule <rule> [value]", "gamerule keepInventory "},
    };
    for (const auto& c : cases) {
        const auto h = hints(c.input);
        EXPECT_EQ(labels(h), c.labels) << c.input;
        if (!c.usage.empty()) {
            EXPECT_EQ(h.usage, c.usage) << c.input;
        }
        if (!c.first_insert.empty() && !h.suggestions.empty()) {
            EXPECT_EQ(h.suggestions[0].insert, c.first_insert) << c.input;
        }
        for (const auto& s : h.suggestions) {
            // Only "t" completes a command name, and such rows do not carry the general detail
            // that rows for arguments have.
            if (c.input != "t") {
                EXPECT_EQ(s.detail, "Syntax suggestion") << c.input;
            }
        }
    }
}

TEST_F(CommandHintsTest, LimitsTheInputInBytes) {
    // 2048 bytes are still accepted; the error starts with the next one.
    EXPECT_TRUE(command_hints_for_version(dir.path(), "1.20.1", std::string(2048, 'a')));
    EXPECT_EQ(test::error_of(command_hints_for_version(dir.path(), "1.20.1", std::string(2049, 'a'))),
              "Command is too long.");
}

TEST_F(CommandHintsTest, IgnoresAReportOfAnotherVersion) {
    with_report("1.19.4");
    EXPECT_EQ(hints("").source, builtin_hints_source);
    // The same file is used once its own version is asked for, so the version alone caused the
    // fallback above.
    EXPECT_EQ(hints("", "1.19.4").source, installed_hints_source);
}

TEST_F(CommandHintsTest, IgnoresABrokenReport) {
    // A repeated key breaks the file even when each value alone would do.
    for (std::string text : {"{", R"({"tree":{}})", R"({"version":3,"tree":{}})", "[]",
                             R"({"version":"1.19.4","version":"1.20.1","tree":{"children":{}}})",
                             R"({"version":"1.20.1","tree":{"children":{}},"tree":{"children":{}}})"}) {
        // Each text takes the place of the report, and hints() also checks that a broken one is no
        // error to the caller.
        dir.write(std::string(command_report_file), text);
        EXPECT_EQ(hints("").source, builtin_hints_source) << text;
    }
}

TEST(CommandReportFile, ReadsAVersionAndAnyTreeAndFaultsOnAnythingElse) {
    struct Case {
        std::string text;
        bool reads;
        // Compared only when the text is expected to read, so failing cases leave it null.
        nlohmann::json tree = nullptr;
    };
    // Extra keys are skipped, and a "version" nested inside one is not taken for the real one. A
    // repeated key is refused only at the top level; inside the tree the last value wins, so "a"
    // gives way to "b". The tree may be any JSON value, null included, but it has to be there.
    const Case cases[] = {
        {R"({"version":"1.20.1","tree":{"children":{"b":1,"a":2}},"extra":[1,{"version":2}]})", true,
         {{"children", {{"a", 2}, {"b", 1}}}}},
        {R"( {"tree":null,"version":"1.20.1"} )", true, nullptr},
        {R"({"version":"1.20.1","tree":[1,"x"]})", true, {1, "x"}},
        {R"({"version":"1.20.1","tree":7})", true, 7},
        {R"({"version":"1.20.1","tree":{"version":"a","version":"b"}})", true, {{"version", "b"}}},
        {R"({"version":"1.20.1"})", false},
        {R"({"tree":{}})", false},
        {R"({"version":null,"tree":{}})", false},
        {R"({"version":"1.20.1","version":"1.20.1","tree":{}})", false},
        {R"({"version":"1.20.1","tree":{},"tree":{}})", false},
        {R"({"version":"1.20.1","tree":{}} x)", false},
        {R"(["version","tree"])", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto report = read_command_report(c.text);
        // ASSERT ends the test on a mismatch, so the report is not used below when there is none.
        ASSERT_EQ(report.has_value(), c.reads) << c.text;
        if (!report) {
            EXPECT_FALSE(report.error().empty()) << c.text;
            continue;
        }
        EXPECT_EQ(report->version, "1.20.1") << c.text;
        // This JSON type sorts its keys, so the order of "b" and "a" in the text plays no part.
        EXPECT_EQ(report->tree, c.tree) << c.text;
    }
}

TEST_F(CommandHintsTest, WalksTheInstalledTreeInByteOrder) {
    with_report();
    const auto root = hints("");
    EXPECT_EQ(root.source, installed_hints_source);
    EXPECT_EQ(root.usage, "");
    // Of the 27 commands, Beta, broken and the 20 cmd entries come first, then gamemode and
    // gamerule; kick, many and zeta fall beyond the limit.
    ASSERT_EQ(root.suggestions.size(), 24u);
    EXPECT_EQ(root.suggestions[0], (CommandSuggestion{"Beta ", "Beta", "Command option"}));
    EXPECT_EQ(root.suggestions[1].label, "broken");
    EXPECT_EQ(root.suggestions[2].label, "cmd00");

    const auto kick = hints("kick ");
    // The five selectors keep their fixed order, followed by the whitelist's name and then the
    // operator's.
    EXPECT_EQ(labels(kick), (std::vector<std::string>{"@a", "@p", "@s", "@e", "@r", "Steve", "Alex"}));
    EXPECT_EQ(kick.suggestions[0].detail, "Player or selector");
    // "kick" alone is not executable and gets no line. Both arguments are, so the path to each is
    // listed, joined by a middle dot.
    EXPECT_EQ(kick.usage, "kick <targets> \u00b7 kick <targets> <reason>");

    // The tree has nothing to offer here (an unknown parser), so the fixed values fill in.
    const auto gamemode = hints("gamemode ");
    EXPECT_EQ(labels(gamemode), (std::vector<std::string>{"survival", "creative", "adventure", "spectator"}));
    EXPECT_EQ(gamemode.usage, "gamemode <gamemode> \u00b7 gamemode <gamemode> <target>");
    // Holds the same lines one by one that usage joins into a single text.
    EXPECT_EQ(gamemode.tree, (std::vector<std::string>{"gamemode <gamemode>", "gamemode <gamemode> <target>"}));

    // A word the tree does not name is taken as the first argument's value.
    EXPECT_EQ(labels(hints("gamemode creative ")).size(), 7u);
    EXPECT_EQ(labels(hints("gamerule keepInventory ")), (std::vector<std::string>{"true", "false"}));
    EXPECT_EQ(hints("gamerule keepInventory ").suggestions[0].detail, "Boolean");
    // The walk stops at children that are no object and gives an empty list, not an error.
    EXPECT_EQ(labels(hints("broken x ")), std::vector<std::string>{});
    EXPECT_EQ(hints("nosuch ").usage, "Use help nosuch for server or plugin syntax.");
}

TEST_F(CommandHintsTest, GivesAtMostTwelveUsageLines) {
    with_report();
    const auto h = hints("many");
    // The usage lines stop at 12, so a13 is left out, yet the suggestions for "many " below still
    // offer all 13.
    ASSERT_EQ(h.tree.size(), 12u);
    EXPECT_EQ(h.tree.front(), "many a01");
    EXPECT_EQ(h.tree.back(), "many a12");
    EXPECT_EQ(labels(hints("many ")).size(), 13u);
}

TEST_F(CommandHintsTest, TakesGameRulesFromTheTree) {
    with_report();
    const auto rules = game_rule_command_hints(dir.path(), "1.20.1");
    std::vector<std::string> keys;
    for (const auto& rule : rules) keys.push_back(rule.key);
    // The string rule and the one without a value are missing, and the rest is in byte order,
    // "keepInventory" before "minecraft:".
    EXPECT_EQ(keys, (std::vector<std::string>{"keepInventory", "minecraft:custom_rule", "minecraft:odd_bounds",
                                              "minecraft:plain"}));
    // A rule the schema knows is taken from there whole, with its label and note, instead of being
    // made up from the tree.
    EXPECT_EQ(rules[0], game_rule_schema("1.20.1")[0]);
    // For an unknown rule the label is its key without the namespace and with spaces for
    // underscores.
    EXPECT_EQ(rules[1].label, "custom rule");
    EXPECT_EQ(rules[1].kind, "number");
    EXPECT_EQ(rules[1].min, -5);
    EXPECT_EQ(rules[1].max, 50);
    // Bounds that cannot be used give the same 0 to 1000000 as the plain rule, which states none.
    EXPECT_EQ(rules[2].min, 0);
    EXPECT_EQ(rules[2].max, 1000000);
    EXPECT_EQ(rules[3].min, 0);
    EXPECT_EQ(rules[3].max, 1000000);
    EXPECT_TRUE(rules[3].note.starts_with("Loaded from the installed Minecraft command data."));
    // Namespaced versions skip the old names; the report must be of that version.
    with_report("26.1");
    // The four rules less keepInventory leave three. The report for 1.20.1 has been replaced by
    // now, so asking for that version afterwards finds none of its own and gives the schema.
    const auto newer = game_rule_command_hints(dir.path(), "26.1");
    ASSERT_EQ(newer.size(), 3u);
    EXPECT_EQ(newer[0].key, "minecraft:custom_rule");
    // Without a report: the schema.
    EXPECT_EQ(game_rule_command_hints(dir.path(), "1.20.1"), game_rule_schema("1.20.1"));
}

TEST(BuiltinCommandHelp, StartsEachSyntaxWithItsName) {
    const auto& rows = builtin_command_help();
    for (const auto& row : rows) {
        EXPECT_TRUE(row.syntax.starts_with(row.name)) << row.name;
        // Descriptions are short phrases without a full stop, so the list reads evenly.
        EXPECT_FALSE(row.description.ends_with('.')) << row.name;
    }
    // Fixes two rows by position, counted from 0. A row added or removed before them shifts both,
    // and these numbers have to follow.
    EXPECT_EQ(rows[30].name, "execute");
    EXPECT_EQ(rows[46].name, "tick");
}

}  // namespace
}  // namespace ruvo::server

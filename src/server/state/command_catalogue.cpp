/*
 * Holds a fixed table of command names, syntax lines and short descriptions and hands it out by
 * reference. The command hints search it by name for a syntax line when the installed command tree
 * gives no usage, and offer its names and descriptions as suggestions while the first word is
 * still being typed. The table is constant, so callers share it without copies or locks.
 */
#include "server/state/command_catalogue.hpp"

namespace ruvo::server {

namespace {

// Row order shows: suggestions are taken from the top and cut off at command_suggestion_limit, so
// the rows placed first are the ones offered on an empty line. Names are compared exactly with the
// typed command and must be lower case, without a slash, and equal to the first word of the
// syntax. The count of 47 is part of the type and is repeated in the header and in the accessor. A
// 48th row does not compile until all are raised, while a removed row with the old count leaves an
// empty entry at the end, which would appear as a blank suggestion.
constexpr std::array<BuiltinCommand, 47> builtin_commands{{
    {"help", "help [command]", "Show server command help"},
    {"list", "list [uuids]", "List online players"},
    {"say", "say <message>", "Broadcast a message"},
    {"tell", "tell <player> <message>", "Send a private message"},
    {"whitelist", "whitelist <on|off|list|add|remove|reload> [player]", "Manage who may join"},
    {"op", "op <player>", "Grant administrator permissions"},
    {"deop", "deop <player>", "Remove administrator permissions"},
    {"ban", "ban <player> [reason]", "Ban a player"},
    {"pardon", "pardon <player>", "Remove a player ban"},
    {"banlist", "banlist [ips|players]", "Show banned players"},
    {"kick", "kick <player> [reason]", "Disconnect a player"},
    {"gamemode", "gamemode <survival|creative|adventure|spectator> [player]", "Change game mode"},
    {"difficulty", "difficulty <peaceful|easy|normal|hard>", "Change difficulty"},
    {"gamerule", "gamerule <rule> [value]", "Read or change a game rule"},
    {"time", "time <set|add|query> <value>", "Change world time"},
    {"weather", "weather <clear|rain|thunder> [duration]", "Change weather"},
    {"seed", "seed", "Show the world seed"},
    {"save-all", "save-all [flush]", "Save the world now"},
    {"stop", "stop", "Save and stop the server"},
    {"tp", "tp <player> <target|x y z>", "Teleport players"},
    {"give", "give <player> <item> [count]", "Give an item"},
    {"clear", "clear [player] [item] [count]", "Clear inventory"},
    {"effect", "effect <give|clear> <player> [effect] [seconds] [amplifier]", "Add or remove status effects"},
    {"enchant", "enchant <player> <enchantment> [level]", "Enchant the held item"},
    {"experience", "experience <add|set|query> <player> [amount] [levels|points]", "Change experience"},
    {"kill", "kill [targets]", "Kill entities"},
    {"summon", "summon <entity> [x y z] [nbt]", "Summon an entity"},
    {"setblock", "setblock <x y z> <block> [destroy|keep|replace]", "Place a block"},
    {"fill", "fill <from> <to> <block> [destroy|hollow|keep|outline|replace]", "Fill a region with blocks"},
    {"clone", "clone <begin> <end> <destination> [replace|masked|filtered]", "Copy blocks to another place"},
    {"execute", "execute <subcommand> \u2026 run <command>", "Run a command in another context"},
    {"data", "data <get|merge|modify|remove> <target> \u2026", "Read or change entity and block data"},
    {"worldborder", "worldborder <add|center|damage|get|set|warning> \u2026", "Change the world border"},
    {"setworldspawn", "setworldspawn [x y z]", "Set the world spawn"},
    {"spawnpoint", "spawnpoint [player] [x y z]", "Set a player's spawn point"},
    {"datapack", "datapack <list|enable|disable> [name]", "Manage world datapacks"},
    {"reload", "reload", "Reload datapacks"},
    {"function", "function <name>", "Run a datapack function"},
    {"scoreboard", "scoreboard <objectives|players> \u2026", "Manage scoreboard objectives and scores"},
    {"team", "team <add|remove|join|leave|list|modify> \u2026", "Manage teams"},
    {"tag", "tag <targets> <add|remove|list> [name]", "Manage entity tags"},
    {"advancement", "advancement <grant|revoke> <player> \u2026", "Grant or revoke advancements"},
    {"title", "title <player> <title|subtitle|actionbar|clear|reset> \u2026", "Show a title on screen"},
    {"tellraw", "tellraw <player> <message>", "Send a formatted message"},
    {"playsound", "playsound <sound> <source> <player> [x y z]", "Play a sound"},
    {"locate", "locate <structure|biome|poi> <name>", "Find the nearest structure or biome"},
    {"tick", "tick <query|rate|freeze|unfreeze|step|sprint> \u2026", "Control the game tick"},
}};

}  // namespace

// The table has static storage and its views point at string literals, so the reference and copied
// views stay valid for the whole run.
const std::array<BuiltinCommand, 47>& builtin_command_help() { return builtin_commands; }

}  // namespace ruvo::server

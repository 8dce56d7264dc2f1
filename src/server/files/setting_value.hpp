#pragma once
// Whether a text is a valid value of one editable setting (a server property or a game rule).

#include <string_view>

#include "core/result.hpp"
#include "server/files/schema_entry.hpp"

namespace ruvo::server {

// "boolean": exactly "true" or "false"; "number": an optional sign and decimal digits, within
// min and max; "select": one of the options; "text": at most max characters, no control
// characters. Otherwise "Invalid value for {label}.".
Result<void> check_schema_value(const SchemaEntry& entry, std::string_view value);

// As check_schema_value, but a number may not carry a "+": properties keep "+8" as written,
// while the game's own integer parser refuses it in a gamerule line.
Result<void> check_game_rule_value(const SchemaEntry& entry, std::string_view value);

}  // namespace ruvo::server

#pragma once
// Whether a text is a valid value of one editable setting (a server property or a game rule).

#include <string_view>

#include "core/result.hpp"
#include "server/admin/schema_entry.hpp"

namespace ruvo::server {

// "boolean": exactly "true" or "false"; "number": an optional sign and decimal digits, within
// min and max; "select": one of the options; "text": at most max characters, no control
// characters. Otherwise "Invalid value for {label}.".
Result<void> check_setting_value(const SchemaEntry& entry, std::string_view value);

}  // namespace ruvo::server

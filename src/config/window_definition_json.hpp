#pragma once
// Window definitions as the window-creation commands receive them: a JSON object keyed by the
// field names, with kebab-case spellings beside them.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/window_definition.hpp"
#include "core/result.hpp"

namespace ruvo::config {

// Reads a whole definition from JSON text. Unknown keys, a field given twice (under one or
// both spellings) and values of the wrong kind refuse it as a whole.
Result<WindowDefinition> read_window_definition(std::string_view json_text);

// The same for a value that is already parsed; a key written twice is already lost there, but
// the two spellings of one field are still caught.
Result<WindowDefinition> read_window_definition_value(const nlohmann::ordered_json& value);

// Every accepted key, field by field.
std::vector<std::string> window_definition_keys();

}  // namespace ruvo::config

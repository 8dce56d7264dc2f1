#pragma once
// What ruvo-call prints and the code it ends with.

#include <string>
#include <vector>

#include "commands/call.hpp"
#include "headless_app.hpp"

namespace ruvo::tools {

// The answer on the first line (a value or a JSON rejection as compact JSON, an error text as it
// stands), then one line per event in the order they were sent.
std::string call_output(const commands::Answer& answer, const std::vector<SentEvent>& events);

// 0 for a value, 1 for any rejection.
inline int exit_code_of(const commands::Answer& answer) { return answer.ok ? 0 : 1; }

}  // namespace ruvo::tools

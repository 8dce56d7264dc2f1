#pragma once
// What ruvo-call was asked to run, from its command line.

#include <optional>
#include <string>
#include <vector>

#include "commands/call.hpp"
#include "core/raw_request.hpp"
#include "core/result.hpp"

namespace ruvo::tools {

struct CallOptions {
    std::string command;
    commands::Payload payload;
    core::RequestHeaders headers;
};

inline constexpr const char* call_usage =
    "usage: ruvo-call COMMAND [JSON-ARGUMENTS]\n"
    "       ruvo-call COMMAND --body FILE [--header 'NAME: VALUE']...\n"
    "Runs one command through the dispatcher, prints its answer (JSON, or the error text) on the\n"
    "first line and the events sent meanwhile after it; exits 0 on success, 1 on an error answer.\n";

// The arguments after the program name. The JSON arguments default to {}.
Result<CallOptions> parse_call_options(const std::vector<std::string>& args);

}  // namespace ruvo::tools

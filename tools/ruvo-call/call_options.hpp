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
    // "<journal>:<step>": the crash hook ends the process with SIGKILL at that step.
    std::optional<std::string> kill_at;
};

inline constexpr const char* call_usage =
    "usage: ruvo-call [--kill-at JOURNAL:STEP] COMMAND [JSON-ARGUMENTS]\n"
    "       ruvo-call [--kill-at JOURNAL:STEP] COMMAND --body FILE [--header 'NAME: VALUE']...\n"
    "Runs one command through the dispatcher, prints its answer (JSON, or the error text) on the\n"
    "first line and the events sent meanwhile after it; exits 0 on success, 1 on an error answer.\n"
    "--kill-at ends the process with SIGKILL at that step of a journalled file operation\n"
    "(the steps are listed in docs/ARCHITECTURE.md).\n";

// The arguments after the program name. The JSON arguments default to {}.
Result<CallOptions> parse_call_options(const std::vector<std::string>& args);

}  // namespace ruvo::tools

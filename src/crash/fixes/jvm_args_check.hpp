#pragma once
// JVM options that start other code or programs, which an analysis answer must never slip into
// the next launch behind a summary that does not show them.

#include <optional>
#include <string>
#include <string_view>

namespace ruvo::crash {

// The first whitespace-separated option of `args` that runs a program or loads an agent.
std::optional<std::string> program_running_jvm_option(std::string_view args);

}  // namespace ruvo::crash

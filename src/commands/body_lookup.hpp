#pragma once
// Whether a command has a body, for callers that must not compile every subsystem's list of
// bodies (commands/bound_bodies.hpp) to ask.

#include <string_view>

namespace ruvo::commands {

bool has_bound_body(std::string_view name);

}  // namespace ruvo::commands

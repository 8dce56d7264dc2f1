#pragma once
// How the loader stages word a failed step: "{label}: {reason}". A cancelled step keeps its text
// as it is, since only the launch command recognises it, by the whole text.

#include <string>
#include <string_view>

namespace ruvo::launch {

std::string loader_stage_error(std::string_view label, std::string_view reason);

// "{loader} {step}: {reason}", as "Forge installation failed: ...".
std::string loader_step_error(std::string_view loader, std::string_view step, std::string_view reason);

}  // namespace ruvo::launch

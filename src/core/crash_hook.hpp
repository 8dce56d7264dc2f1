#pragma once
// A test seam for journalled file operations: once armed with a journal and a step, reaching
// that point ends the process at once with SIGKILL, as a crash or power loss would, so a test
// can run the recovery over exactly what the operation left. Never armed in the launcher; the
// gtests arm it in a forked child, ruvo-call with --kill-at <journal>:<step>.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core {

void arm_crash_hook(std::string journal, std::string step);
// "<journal>:<step>", as ruvo-call takes it.
Result<void> arm_crash_hook(std::string_view kill_point);

// Called by the operation right after each durable step.
void crash_point(std::string_view journal, std::string_view step);

}  // namespace ruvo::core

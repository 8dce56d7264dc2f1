#include "commands/core_commands.hpp"

namespace ruvo::commands {

Result<void> set_window_memory_mode(core::WindowHandle&, bool) {
    // WebKitGTK sets its memory limits per web context when it is made, not per view while it
    // runs; a failure to set the level is never reported either, so the answer is the same.
    return {};
}

void toggle_devtools(core::WindowHandle&) {}

}  // namespace ruvo::commands

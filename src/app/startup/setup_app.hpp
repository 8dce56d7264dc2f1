#pragma once
// The launcher's long-lived background work, started once the main window is loading its page,
// and the launcher links of the command line handed to the pages: steps the shell runs inside its
// loop while the web engine starts (calls wait for the last one). None waits for what it starts.

#include <string>
#include <vector>

#include "app/startup/shell_wiring.hpp"
#include "shell/app.hpp"

namespace ruvo::app {

struct SetupInputs {
    std::vector<std::string> argv;     // the process's command line, program first
    std::vector<std::string> schemes;  // the configured launcher-link schemes, without "://"
    std::shared_ptr<const AppSlot> slot;  // the shared application, for work that keeps it alive
};

// In the order they run. A step that fails is passed over (the launcher-link registration says
// so on standard error).
std::vector<shell::SetupStep> setup_steps(SetupInputs inputs);

// Rounded corners of a window. GTK leaves them to the page: the main window is transparent and
// the page draws its own rounded frame, so there is nothing to ask of the window system.
void round_window_corners(shell::Window& window);

// "[RUVO] Could not register rudovevuzeva:// links: {}", naming the first configured scheme.
std::string link_registration_failure_text(const std::vector<std::string>& schemes, std::string_view error);

}  // namespace ruvo::app

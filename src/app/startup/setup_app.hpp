#pragma once
// The setup hook: starts the launcher's long-lived background work once the main window exists
// and hands launcher links of the command line to the pages. It never waits for what it starts.

#include <string>
#include <vector>

#include "shell/app.hpp"

namespace ruvo::app {

struct SetupInputs {
    std::vector<std::string> argv;     // the process's command line, program first
    std::vector<std::string> schemes;  // the configured launcher-link schemes, without "://"
};

// Always succeeds; a step that fails is passed over (the launcher-link registration says so on
// standard error).
Result<void> setup_app(shell::App& app, const SetupInputs& inputs);

// Rounded corners of a window. GTK leaves them to the page: the main window is transparent and
// the page draws its own rounded frame, so there is nothing to ask of the window system.
void round_window_corners(shell::Window& window);

// "[RUVO] Could not register rudovevuzeva:// links: {}", naming the first configured scheme.
std::string link_registration_failure_text(const std::vector<std::string>& schemes, std::string_view error);

}  // namespace ruvo::app

#pragma once
// The application role: legacy folders, the shell with its plugins, states and hooks, the
// compiled configuration, then the window event loop until the launcher exits.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace ruvo::app {

struct RunOptions {
    std::vector<std::string> argv;  // the process's command line, program first
    // None: chosen by the shell (RUVO_SHELL).
    std::optional<shell::BackendKind> backend;
    // Called once the application is built, before the event loop (tests reach its states).
    std::function<void(shell::App&)> on_built;
    // Called once the event loop has ended, while the application still exists: from here on
    // nothing may reach it from outside.
    std::function<void()> on_loop_ended;
};

// The exit code the event loop ended with; 101 when the start-up itself failed.
int run(RunOptions options);

}  // namespace ruvo::app

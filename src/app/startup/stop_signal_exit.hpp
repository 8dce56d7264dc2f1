#pragma once
// SIGINT, SIGTERM and SIGHUP end the launcher as closing its window does: each is an exit
// request, which waits while the local server stops with its stop command (forced after the
// stop's limit). A launcher killed by one would leave its server running with nobody to stop it.

#include <memory>

#include "shell/app.hpp"

namespace ruvo::app {

class ExitOnStopSignals {
public:
    explicit ExitOnStopSignals(const std::shared_ptr<shell::App>& app);
    // From here on a stop signal ends the process as it would uncaught.
    ~ExitOnStopSignals();
    ExitOnStopSignals(const ExitOnStopSignals&) = delete;
    ExitOnStopSignals& operator=(const ExitOnStopSignals&) = delete;
};

}  // namespace ruvo::app

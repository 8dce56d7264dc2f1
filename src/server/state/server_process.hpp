#pragma once
// The running local server process as the server state sees it. Process supervision is not
// built yet; it will hand its process to the state through this interface.

#include "core/result.hpp"

namespace ruvo::server {

// Both calls may come from any thread and must not block for long.
class ServerProcess {
public:
    virtual ~ServerProcess() = default;
    // Whether the process still runs.
    virtual bool running() = 0;
    // Asks the server to stop gracefully; does not wait for it.
    virtual Result<void> request_stop() = 0;
};

}  // namespace ruvo::server

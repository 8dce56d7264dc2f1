#pragma once
// The sending ends of the two request channels between the commands and the supervisor of an
// attached server process. The state holds them while the process is attached; the supervisor
// implements them over its own queue. Sends never wait: a full channel or a gone supervisor
// refuses at once.

#include <functional>
#include <string>

#include "core/result.hpp"

namespace ruvo::server {

// One console line for the server's input, without its line end, and where its outcome goes.
struct ConsoleRequest {
    std::string command;
    // Called once, from any thread, with the outcome of writing the line.
    std::function<void(Result<void>)> reply;
};

// Room for one request, and the supervisor takes only a process's first.
class StopRequestSender {
public:
    virtual ~StopRequestSender() = default;
    // False when a request already waits or the supervisor is gone.
    virtual bool try_send() = 0;
};

// Room for 32 requests.
class ConsoleRequestSender {
public:
    virtual ~ConsoleRequestSender() = default;
    // False, with the request left untouched, when the channel is full or the supervisor is gone.
    virtual bool try_send(ConsoleRequest& request) = 0;
};

}  // namespace ruvo::server

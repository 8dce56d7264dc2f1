#pragma once
// The connection to the Discord client on this machine, as the presence thread uses it. Each
// call answers success or failure; the failure's text is not looked at.

#include <memory>
#include <string>

#include "core/result.hpp"
#include "social/presence.hpp"

namespace ruvo::social {

class RichPresenceClient {
public:
    virtual ~RichPresenceClient() = default;
    // Connects and shakes hands with the application id the client was made for.
    virtual Result<void> connect() = 0;
    // Shows `details`, and `state` unless it is empty.
    virtual Result<void> set_activity(const SetActivity& activity) = 0;
    virtual Result<void> clear() = 0;
    virtual Result<void> close() = 0;
};

// The client for `application_id`, over the Discord desktop client's local socket.
std::unique_ptr<RichPresenceClient> make_rich_presence_client(std::string application_id);

}  // namespace ruvo::social

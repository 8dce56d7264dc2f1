#pragma once
// Every time limit of the tunnel in one record, so that tests can shrink them; the defaults are
// the times the relay expects.

#include <chrono>

namespace ruvo::relay {

struct RelayTimes {
    using ms = std::chrono::milliseconds;
    ms connect{5000};           // local TCP connect, and the relay's WebSocket handshake
    ms control_send{5000};      // register and data messages, heartbeat pings
    ms control_reply{5000};     // the relay's answer to a register or data message
    ms heartbeat{10000};        // between two pings of the agent
    ms heartbeat_expiry{30000}; // no pong for this long fails the agent at its next heartbeat
    ms data_send{10000};        // one chunk of a player's bytes, either way
    ms idle{60000};             // a stream that passes no data for this long is cut
    ms closing_step{1000};      // each closing step: shutdown, close frame
};

}  // namespace ruvo::relay

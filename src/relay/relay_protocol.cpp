/*
 * Turns agent messages into compact JSON text and relay texts into `Control` values.
 */
#include "relay/relay_protocol.hpp"

namespace ruvo::relay {

std::string write_agent_message(const AgentMessage& message) { return json::write_record_compact(message); }

Result<Control> read_relay_control(std::string_view text) { return json::read_text<Control>(text); }

}  // namespace ruvo::relay

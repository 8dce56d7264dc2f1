#pragma once
// The messages between the agent and the relay. The agent sends one compact JSON object as the
// first text of each connection: "register" on the control connection, "data" naming the
// connection id on a data connection. The relay answers with `Control` texts of at most 2048
// bytes: "ready", and on the control connection later "connect" with an id per player.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"
#include "relay/relay_connection.hpp"

namespace ruvo::relay {

inline constexpr std::size_t max_control_text = 2048;
inline constexpr std::string_view bounded_control_text = "Expected bounded control message";

struct RegisterMessage {
    std::uint8_t version = 1;
    std::string host;
    std::string token;
};

struct DataMessage {
    std::uint8_t version = 1;
    std::string host;
    std::string token;
    std::string id;
};

using AgentMessage = std::variant<RegisterMessage, DataMessage>;

namespace control {
struct Ready {
    bool operator==(const Ready&) const = default;
};
struct Connect {
    std::string id;
    bool operator==(const Connect&) const = default;
};
}  // namespace control

using Control = std::variant<control::Ready, control::Connect>;

constexpr auto json_fields(json::For<RegisterMessage>) {
    return json::record<RegisterMessage>("RegisterMessage", json::field("version", &RegisterMessage::version),
                                         json::field("host", &RegisterMessage::host),
                                         json::field("token", &RegisterMessage::token));
}
constexpr auto json_fields(json::For<DataMessage>) {
    return json::record<DataMessage>("DataMessage", json::field("version", &DataMessage::version),
                                     json::field("host", &DataMessage::host), json::field("token", &DataMessage::token),
                                     json::field("id", &DataMessage::id));
}
constexpr auto json_fields(json::For<AgentMessage>) {
    return json::tagged<AgentMessage>("AgentMessage", "type", json::alternative<RegisterMessage>("register"),
                                      json::alternative<DataMessage>("data"));
}
namespace control {
constexpr auto json_fields(json::For<Ready>) { return json::record<Ready>("Ready"); }
constexpr auto json_fields(json::For<Connect>) {
    return json::record<Connect>("Connect", json::field("id", &Connect::id)).deny_unknown();
}
// Found through the alternatives' namespace: Control itself is a std::variant.
constexpr auto json_fields(json::For<Control>) {
    return json::tagged<Control>("Control", "type", json::alternative<Ready>("ready"), json::alternative<Connect>("connect"));
}
}  // namespace control

// {"type":"register","version":1,"host":…,"token":…}, no white space.
std::string write_agent_message(const AgentMessage& message);
Result<Control> read_relay_control(std::string_view text);

// One text frame, flushed, within `limit`. On the connection's strand.
boost::asio::awaitable<Result<void>> send_relay_message(RelayConnection& connection, const AgentMessage& message,
                                                        std::chrono::milliseconds limit);
// The next frame within `limit`, which must be a readable control text of at most 2048 bytes.
// On the connection's strand.
boost::asio::awaitable<Result<Control>> receive_relay_control(RelayConnection& connection, std::chrono::milliseconds limit);

}  // namespace ruvo::relay

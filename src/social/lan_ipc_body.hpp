#pragma once
// Reading a route's JSON body or its query, and the answers of the two POST shapes the receiver's routes
// share. A body that cannot be read never ends a request before its handler: the handler gets
// one of four fixed reasons and answers it itself.

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/http_server.hpp"
#include "core/json/json.hpp"

namespace ruvo::social {

enum class BodyRejection { content_type, syntax, shape, buffer };

std::string_view rejection_reason(BodyRejection rejection);

// The body's JSON text once the content type, its size and its syntax are fine.
std::expected<std::string_view, BodyRejection> json_body_text(const core::http_server::Request& request);
// Any JSON value.
std::expected<nlohmann::ordered_json, BodyRejection> read_json_value(const core::http_server::Request& request);

template <class T>
std::expected<T, BodyRejection> read_json_record(const core::http_server::Request& request) {
    const auto text = json_body_text(request);
    if (!text) return std::unexpected(text.error());
    auto record = json::read_text<T>(*text);
    if (!record) return std::unexpected(BodyRejection::shape);
    return std::move(*record);
}

// The values of a GET route's query keys, in the order asked, each given at most once (other
// keys are ignored). A repeated key is the route's answer: 400 "Failed to deserialize query
// string: duplicate field `{key}`", and the handler does not run.
std::expected<std::vector<std::optional<std::string>>, core::http_server::Response> read_query_keys(
    const core::http_server::Request& request, std::initializer_list<std::string_view> keys);

// "[LAN IPC] {route} JSON parse error: {reason}".
std::string parse_error_text(std::string_view route, BodyRejection rejection);
// The logged shape's rejection: printed on standard error, sent as "lan-ipc:log", 400.
core::http_server::Response logged_rejection(core::AppHandle& app, std::string_view route, BodyRejection rejection);
// The quiet shape's rejection: 400 and nothing else.
core::http_server::Response quiet_rejection(std::string_view route, BodyRejection rejection);

// Prints "[LAUNCHER REQ] Received raw request on {route}!" (the logged shape's first line).
void print_received(std::string_view route, std::string_view suffix = "");

// Sends `event` with the record written compactly.
template <class T>
Result<void> emit_record(core::AppHandle& app, std::string_view event, const T& record) {
    return app.emit(event, json::write_record_compact(record));
}
Result<void> emit_value(core::AppHandle& app, std::string_view event, const nlohmann::ordered_json& value);

}  // namespace ruvo::social

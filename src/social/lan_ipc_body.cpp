/*
 * Turns a request's JSON body or query into values, or into a reason the route can answer with.
 * json_body_text does the checking and the JSON readers build on it, so values are built only
 * after type, completeness and syntax have passed. A failure travels back as a BodyRejection,
 * which the two rejection functions turn into a 400 with the same wording.
 */
#include "social/lan_ipc_body.hpp"

#include <fmt/format.h>

#include "core/json/dump.hpp"
#include "core/text/utf8.hpp"
#include "social/lan_ipc.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;

namespace {

// "application/json" or an "application/…+json" type, parameters allowed.
bool is_json_media_type(std::string_view content_type) {
    // Drops parameters and case first, so `Application/JSON; charset=utf-8` compares as
    // `application/json`. Without a `;`, find gives npos and substr keeps the whole text.
    const auto media = core::to_lower_ascii(core::trim_white_space(content_type.substr(0, content_type.find(';'))));
    if (media == "application/json") return true;
    // The prefix has 12 characters and the suffix 5, so a size above 17 demands at least one
    // character between them: `application/+json` is refused, `application/a+json` passes.
    return media.starts_with("application/") && media.ends_with("+json") && media.size() > 17;
}

}  // namespace

std::string_view rejection_reason(BodyRejection rejection) {
    switch (rejection) {
    case BodyRejection::content_type: return "Expected request with `Content-Type: application/json`";
    case BodyRejection::syntax: return "Failed to parse the request body as JSON";
    case BodyRejection::shape: return "Failed to deserialize the JSON body into the target type";
    // Leaves the switch for the return below, which also gives a value outside the enumerators a
    // text.
    case BodyRejection::buffer: break;
    }
    return "Failed to buffer the request body";
}

// The result is a view into request.body, so it must not outlive the request or a change to its
// body.
std::expected<std::string_view, BodyRejection> json_body_text(const http_server::Request& request) {
    const auto type = request.headers.get("Content-Type");
    if (!type || !is_json_media_type(*type)) return std::unexpected(BodyRejection::content_type);
    if (request.body_read != http_server::BodyRead::complete) return std::unexpected(BodyRejection::buffer);
    if (!nlohmann::json::accept(request.body)) return std::unexpected(BodyRejection::syntax);
    return std::string_view(request.body);
}

std::expected<nlohmann::ordered_json, BodyRejection> read_json_value(const http_server::Request& request) {
    const auto text = json_body_text(request);
    if (!text) return std::unexpected(text.error());
    // parse throws on bad syntax by default; accept has already passed this same text.
    return nlohmann::ordered_json::parse(*text);
}

std::string parse_error_text(std::string_view route, BodyRejection rejection) {
    return fmt::format("[LAN IPC] {} JSON parse error: {}", route, rejection_reason(rejection));
}

http_server::Response logged_rejection(core::AppHandle& app, std::string_view route, BodyRejection rejection) {
    const auto text = parse_error_text(route, rejection);
    fmt::print(stderr, "{}\n", text);
    lan_ipc_log(app, text);
    return http_server::text_response(400, text);
}

http_server::Response quiet_rejection(std::string_view route, BodyRejection rejection) {
    return http_server::text_response(400, parse_error_text(route, rejection));
}

void print_received(std::string_view route, std::string_view suffix) {
    fmt::print("[LAUNCHER REQ] Received raw request on {}!{}\n", route, suffix);
    std::fflush(stdout);
}

Result<void> emit_value(core::AppHandle& app, std::string_view event, const nlohmann::ordered_json& value) {
    return app.emit(event, json::dump_compact(value));
}

std::expected<std::vector<std::optional<std::string>>, core::http_server::Response> read_query_keys(
    const core::http_server::Request& request, std::initializer_list<std::string_view> keys) {
    const core::http_server::FormQuery query(request.query);
    // Lines up with `keys` by position, one entry per key. The first key that fails ends the loop
    // and drops the values gathered so far.
    std::vector<std::optional<std::string>> values;
    for (const auto key : keys) {
        auto value = query.optional(key);
        if (!value) {
            return std::unexpected(
                core::http_server::text_response(400, "Failed to deserialize query string: " + value.error()));
        }
        values.push_back(std::move(*value));
    }
    return values;
}

}  // namespace ruvo::social

/*
 * Answers the mod's two routes: one lists the local server and whether friends can join it, the
 * other checks an offered world and parks it in a WorldImportSlot for the player to decide on.
 * Both answer in JSON, with errors as an object holding a code, while a body that cannot be read
 * is refused in plain text. An offer passes its checks in order, from body and token to values,
 * server and world, and reaches the slot last, so a bad offer never occupies it.
 */
#include "hosting/bridge/bridge_routes.hpp"

#include <nlohmann/json.hpp>

#include "core/text/utf8.hpp"
#include "hosting/bridge/bridge_world.hpp"
#include "hosting/bridge_token.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "server/admin/plans.hpp"
#include "server/config/server_config.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"
#include "social/lan_ipc_body.hpp"

namespace ruvo::hosting {

namespace http_server = core::http_server;

namespace {

// Counted in decoded code points, not bytes: 48 letters of two bytes each still fit.
constexpr std::size_t max_display_name_chars = 48;

// nlohmann::json keeps its keys sorted, which is the order the mod reads.
http_server::Response json_answer(int status, const nlohmann::json& body) {
    return http_server::json_response(status, body.dump());
}

http_server::Response error_answer(int status, std::string_view code) {
    return json_answer(status, {{"error", code}});
}

// Besides the range below 0x20 this covers DEL (0x7F) and the C1 controls 0x80 to 0x9F, which is
// why names are decoded before the test.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Sharing online and the server running, asked only once friends may join at all.
bool friends_can_join(core::AppHandle& app, const HostingStatus& sharing, bool let_friends_join) {
    if (!let_friends_join || sharing.phase != "online") return false;
    const auto server = app.managed_states()->get<server::LocalServerState>();
    return server && server::is_server_running(*server);
}

HostingStatus sharing_status(core::AppHandle& app) {
    const auto state = app.managed_states()->get<LocalHostingState>();
    if (!state) return {};
    return local_hosting_status(app, *state);
}

// Holds one entry or none. A missing server folder or an unreadable config gives an empty list, so
// the mod then gets a 200 without servers and not an error.
nlohmann::json server_entries(core::AppHandle& app) {
    auto entries = nlohmann::json::array();
    const auto sharing = sharing_status(app);
    const auto plans = server::local_server_plans(app);
    // Plans that cannot be read count as friends not being let in, which also makes `joinable`
    // false.
    const bool let_friends_join = plans && plans->let_friends_join;
    const bool joinable = friends_can_join(app, sharing, let_friends_join);
    const auto dir = server::local_server_dir(app);
    if (!dir) return entries;
    const auto config = server::load_server_config(*dir);
    if (!config) return entries;
    // `address` is null unless the server is joinable and sharing has a host, so a reader must
    // expect null even beside a true `joinable`.
    entries.push_back({{"id", config->id},
                       {"name", config->name},
                       {"version", config->version},
                       {"engine", config->engine},
                       {"copies_world", true},
                       {"let_friends_join", let_friends_join},
                       {"joinable", joinable},
                       {"address", joinable && sharing.host ? nlohmann::json(*sharing.host) : nlohmann::json()}});
    return entries;
}

// The receiver's own refusals of a body, before anything of the bridge runs.
std::optional<http_server::Response> body_refusal(const http_server::Request& request) {
    // Looked at before the text, so an oversized body gets 413 whatever its content type is.
    if (request.body_read == http_server::BodyRead::too_large)
        return http_server::text_response(413, "Failed to buffer the request body: length limit exceeded");
    const auto text = social::json_body_text(request);
    if (text) return std::nullopt;
    // Only a wrong content type gives 415; every other rejection from json_body_text becomes 400.
    const int status = text.error() == social::BodyRejection::content_type ? 415 : 400;
    return http_server::text_response(status, std::string(social::rejection_reason(text.error())));
}

// Without a server folder or a readable config no id matches, so the offer is refused.
bool names_the_local_server(const core::AppHandle& app, std::string_view server_id) {
    const auto dir = server::local_server_dir(app);
    if (!dir) return false;
    const auto config = server::load_server_config(*dir);
    return config && config->id == server_id;
}

}  // namespace

bool is_acceptable_display_name(std::string_view name) {
    // Trimming serves this test alone. The length below is that of the untrimmed name: 47 letters
    // and two spaces make 49 and are refused.
    if (core::trim_white_space(name).empty()) return false;
    const auto decoded = core::decode_utf8(name);
    // Text that is not valid UTF-8 is refused here too.
    if (!decoded || decoded->size() > max_display_name_chars) return false;
    for (const auto c : *decoded)
        if (is_control(c)) return false;
    return true;
}

http_server::Response server_info_for_mod(core::AppHandle& app, const http_server::Request& request) {
    // Comes before server_entries, so a caller without the token learns nothing about the server.
    if (!check_bridge_request_auth(request.headers)) return error_answer(401, "unauthorized");
    return json_answer(200, {{"protocol", 1}, {"servers", server_entries(app)}});
}

http_server::Response world_import_request(core::AppHandle& app, WorldImportSlot& slot,
                                           const http_server::Request& request) {
    if (auto refused = body_refusal(request)) return std::move(*refused);
    auto offer = json::read_text<Request>(request.body);
    if (!offer)
        return http_server::text_response(422, std::string(social::rejection_reason(social::BodyRejection::shape)));
    if (!check_bridge_request_auth(request.headers)) return error_answer(401, "unauthorized");
    if (offer->protocol != 1 || !is_acceptable_display_name(offer->display_name))
        return error_answer(400, "invalid-request");
    // The resolved path is dropped and only the folder name is parked. One code covers both
    // failures, so the mod cannot tell which part was wrong.
    if (!names_the_local_server(app, offer->server_id) || !resolve_requested_world(app, offer->save_folder))
        return error_answer(400, "invalid-server-or-world");
    // The strings are moved out, so `offer` must not be read after this line. The answer is either
    // a refusal or the parked import.
    auto parked = slot.offer(std::move(offer->server_id), std::move(offer->save_folder), std::move(offer->display_name));
    if (const auto* refusal = std::get_if<WorldImportSlot::Refusal>(&parked))
        return *refusal == WorldImportSlot::Refusal::pending ? error_answer(409, "request-pending")
                                                             : error_answer(429, "rate-limited");
    // 202, as nothing has been copied yet. The id is the one a later decision has to name.
    return json_answer(202, {{"request_id", std::get<PendingWorldImport>(parked).id},
                             {"status", "awaiting-launcher-confirmation"}});
}

}  // namespace ruvo::hosting

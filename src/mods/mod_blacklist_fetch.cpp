#include "mods/mod_blacklist_fetch.hpp"

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::mods {

std::string mod_blacklist_url() {
    std::string base = core::http::endpoints().maker_backend;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/backend/blacklist.json";
}

std::optional<ModBlacklist> fetch_mod_blacklist_blocking(core::AppHandle& app, const core::http::HttpClient& client) {
    const std::string url = mod_blacklist_url();
    emit_blacklist_log(app, fmt::format("[Blacklist] Fetching {} \u2026", url));
    // A body that breaks off after the head is a read failure, not a network one.
    bool head_arrived = false;
    core::http::TransferOptions options;
    options.on_head = [&head_arrived](const core::http::Response&) { head_arrived = true; };
    auto response = client.send(core::http::Request{.url = url}, options);
    if (!response) {
        const bool reading = head_arrived && response.error() != "The request was cancelled.";
        emit_blacklist_log(app, reading ? fmt::format("[Blacklist] Failed to read body: {}", response.error())
                                        : fmt::format("[Blacklist] Network error: {}", response.error()));
        return std::nullopt;
    }
    if (!response->is_success()) {
        emit_blacklist_log(app,
                           fmt::format("[Blacklist] HTTP {}. Ignored", core::http::status_text_or_unknown(response->status)));
        return std::nullopt;
    }
    const std::string body = core::decode_utf8_lossy(response->body);
    auto list = deserialize_mod_blacklist(body);
    if (!list) {
        emit_blacklist_log(app, fmt::format("[Blacklist] JSON parse error: {}. Raw: {}", list.error(), body));
        return std::nullopt;
    }
    emit_blacklist_log(app, fmt::format("[Blacklist] Received OK. Minecraft_version={}, incompatible_pairs={}",
                                        list->minecraft_version, list->incompatible_pairs.size()));
    emit_blacklist_log(app, fmt::format("[Blacklist] Payload: {}", body));
    return std::move(*list);
}

boost::asio::awaitable<nlohmann::ordered_json> fetch_mod_blacklist(std::shared_ptr<core::AppHandle> app) {
    // The frame keeps the handle; the job only points at it. A lambda owning a copy, written in
    // the await, would have its copy destroyed twice by g++ 12 and the handle released early.
    core::AppHandle* handle = app.get();
    auto job = [handle] {
        return nlohmann::ordered_json::parse(
            serialize_mod_blacklist_result(fetch_mod_blacklist_blocking(*handle, core::http::shared_http_client())));
    };
    auto answer = co_await core::await_blocking(std::move(job));
    co_return answer;
}

}  // namespace ruvo::mods

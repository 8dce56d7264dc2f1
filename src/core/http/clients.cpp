/*
 * Supplies two client configurations: one lasting client shared by the process, and a fresh one
 * per call for downloads, whose connections are therefore not shared between calls.
 */
#include "core/http/clients.hpp"

#include "core/http/user_agent.hpp"

namespace ruvo::core::http {

using namespace std::chrono_literals;

ClientSettings shared_client_settings() {
    return ClientSettings{
        .connect_timeout = 20s,
        .read_timeout = 45s,
        .overall_timeout = std::nullopt,
        .max_idle_per_host = 32,
        .tcp_nodelay = true,
        .follow_redirects = 10,
        .user_agent = {},
    };
}

ClientSettings download_client_settings() {
    return ClientSettings{
        .connect_timeout = 15s,
        .read_timeout = std::nullopt,
        .overall_timeout = 180s,
        .max_idle_per_host = ClientSettings{}.max_idle_per_host,
        .tcp_nodelay = ClientSettings{}.tcp_nodelay,
        .follow_redirects = std::nullopt,
        .user_agent = download_user_agent(),
    };
}

namespace {

// If libcurl cannot start, a plain client is returned instead. Its default settings have no
// effect, since each request then fails with the stored library error.
HttpClient build_shared_client() {
    auto built = HttpClient::create(shared_client_settings());
    return built ? std::move(*built) : HttpClient();
}

}  // namespace

const HttpClient& shared_http_client() {
    // Concurrent first callers wait here for the one build.
    static const HttpClient client = build_shared_client();
    return client;
}

Result<HttpClient> download_http_client() { return HttpClient::create(download_client_settings()); }

}  // namespace ruvo::core::http

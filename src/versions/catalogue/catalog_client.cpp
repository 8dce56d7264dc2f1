#include "versions/catalogue/catalog_client.hpp"

namespace ruvo::versions {

core::http::ClientSettings catalog_client_settings() {
    core::http::ClientSettings settings;
    settings.overall_timeout = std::chrono::seconds(20);
    return settings;
}

const core::http::HttpClient& catalog_http_client() {
    // Concurrent first callers wait here for the one build.
    static const core::http::HttpClient client = [] {
        auto built = core::http::HttpClient::create(catalog_client_settings());
        return built ? std::move(*built) : core::http::HttpClient();
    }();
    return client;
}

}  // namespace ruvo::versions

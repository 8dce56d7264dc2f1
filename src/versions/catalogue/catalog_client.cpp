/*
 * Builds the HTTP client and the User-Agent text on their first use and hands out references to
 * the same two objects from then on.
 */
#include "versions/catalogue/catalog_client.hpp"

#include <fmt/format.h>

#include "core/product.hpp"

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

const std::string& catalog_user_agent() {
    static const std::string text = [] {
        std::string_view domain = core::maker_web_address;
        if (const auto scheme = domain.find("://"); scheme != std::string_view::npos) domain.remove_prefix(scheme + 3);
        return fmt::format("{}/{} ({})", core::product_name, core::product_version, domain);
    }();
    return text;
}

}  // namespace ruvo::versions

/*
 * Makes one blocking request for the catalogue and gives each stage that can fail, from transport
 * through status and parsing to the document's shape, a text of its own.
 */
#include "versions/catalogue/version_catalog.hpp"

#include <fmt/format.h>

#include "core/http/endpoints.hpp"
#include "core/http/user_agent.hpp"
#include "versions/catalogue/catalog_client.hpp"
#include "core/json/json.hpp"

namespace ruvo::versions {

Result<nlohmann::ordered_json> request_version_catalog(const core::http::HttpClient& client) {
    core::http::Request request{.url = core::http::endpoints().maker_api + std::string(version_catalog_path)};
    request.headers.set("User-Agent", catalog_user_agent());
    request.headers.set("Accept", "application/json");
    auto response = client.send(request);
    if (!response) return fail(fmt::format("Version catalog request failed: {}", response.error()));
    // An error status still counts as a successful send; without this test an error page would
    // reach the parser and be reported as an invalid catalog.
    if (auto status = response->error_for_status(); !status) {
        return fail(fmt::format("Version catalog HTTP {}", status.error()));
    }
    // ordered_json keeps object keys as the server ordered them, where plain json would sort them.
    auto document = json::read_text<nlohmann::ordered_json>(response->body);
    if (!document) return fail(fmt::format("Invalid version catalog: {}", document.error()));
    if (!document->is_object()) return fail(std::string("Version catalog is not an object"));
    return std::move(*document);
}

}  // namespace ruvo::versions

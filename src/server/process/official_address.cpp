/*
 * Accepts a download address only if it is plain https on a listed host, and returns the parser's
 * own spelling of it rather than the input. It also builds the manifest address from the
 * configured endpoint.
 */
#include "server/process/official_address.hpp"

#include <algorithm>

#include "core/http/endpoints.hpp"
#include "core/http/url.hpp"

namespace ruvo::server {

Result<std::string> check_official_download_url(std::string_view address) {
    auto parsed = core::http::parse_url(address);
    if (!parsed) return fail(std::string(invalid_official_url_text));
    const auto& url = *parsed;
    // An IP address isn't of the domain kind, and a subdomain passes only if it is listed itself.
    const bool known_host = url.host && url.host->kind == core::http::HostKind::domain &&
                            std::ranges::find(official_hosts, url.host->domain) != official_hosts.end();
    const bool plain = url.username.empty() && url.password.empty() && !url.query && !url.fragment;
    // A missing port and an explicit 443 are equal here.
    const bool port_443 = url.port.value_or(443) == 443;
    if (url.scheme != "https" || !plain || !port_443 || !known_host) {
        return fail(std::string(outside_official_hosts_text));
    }
    return url.href();
}

std::string official_manifest_url() {
    return core::http::endpoints().mojang_meta + "/mc/game/version_manifest_v2.json";
}

}  // namespace ruvo::server

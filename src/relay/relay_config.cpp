/*
 * Gathers the relay settings from three environment variables and gives them out only once every
 * field has passed its check. Both entry points meet in validate_relay_config, which goes from the
 * port through the host and the token to the URL and stops at the first failure. A value in the
 * wrong form is refused with a reason and is not repaired on the way.
 */
#include <cstdlib>
#include <optional>

#include "core/http/url.hpp"
#include "core/text/utf8.hpp"
#include "relay/relay_config.hpp"

namespace ruvo::relay {
namespace {

namespace http = core::http;

constexpr std::string_view relay_path = "tunnel";

bool is_numeric_loopback(const http::UrlHost& host) {
    if (host.kind == http::HostKind::ipv4) return (host.ipv4 >> 24) == 127;
    // Only ::1 itself: an IPv4-mapped 127.x address is another host to the socket layer.
    if (host.kind == http::HostKind::ipv6) return host.ipv6 == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
    // A name such as localhost ends here: the text alone does not tell which address it resolves
    // to.
    return false;
}

Result<void> check_relay_url(std::string_view text) {
    auto url = http::parse_url(text);
    if (!url) return fail(url.error());
    if (!url->username.empty() || !url->password.empty() || url->query || url->fragment)
        return fail("Credentials/query/fragment in URL are forbidden");
    // Exactly one segment is accepted, so /a/tunnel fails on its count of two before its text
    // matters.
    const bool tunnel_path = !url->opaque_path && url->path.size() == 1 && url->path.front() == relay_path;
    if (!tunnel_path || !url->host || url->host->kind == http::HostKind::empty) return fail("Invalid relay endpoint");
    if (url->scheme == "wss" || (url->scheme == "ws" && is_numeric_loopback(*url->host))) return {};
    return fail("Unencrypted tunnels are allowed only on numeric loopback addresses");
}

// A variable that is unset or not UTF-8 counts as missing; an empty one is present.
std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !core::is_valid_utf8(value)) return std::nullopt;
    // Copied at once, because a later change to the environment may overwrite the text getenv
    // points to.
    return std::string(value);
}

}  // namespace

Result<void> validate_relay_config(const RelayConfig& config) {
    if (config.local_port == 0) return fail("Invalid local server port");
    auto canonical = normalize_server_subdomain(config.host);
    if (!canonical) return fail(canonical.error());
    // A name with a capital letter normalizes well but then differs from what was given, so it is
    // refused here and config.host can be used unchanged afterwards.
    if (*canonical != config.host) return fail("Use a canonical server hostname");
    if (auto token = check_access_token(config.token); !token) return token;
    return check_relay_url(config.url);
}

Result<RelayConfig> local_hosting_config_from_env(std::uint16_t local_port) {
    auto url = environment_text("RUVO_LOCAL_HOSTING_URL");
    if (!url) return fail("Local Hosting is not configured");
    auto host = environment_text("RUVO_LOCAL_HOSTING_HOST");
    if (!host) return fail("Server subdomain is missing");
    auto token = environment_text("RUVO_LOCAL_HOSTING_TOKEN");
    if (!token) return fail("Server access token is missing");
    RelayConfig config{.url = std::move(*url), .host = std::move(*host), .token = std::move(*token),
                       .local_port = local_port};
    if (auto valid = validate_relay_config(config); !valid) return fail(valid.error());
    return config;
}

}  // namespace ruvo::relay

#pragma once
// What the relay agent needs to share the local server under its public play name, and the checks
// every such record passes before any connection is made. Pure: nothing here does I/O beyond
// reading the environment.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::relay {

// Every public play name ends with this (leading dot included), 22 bytes: a setting of the build,
// under the relay's reserved domain, which never resolves.
inline constexpr std::string_view play_domain_suffix = ".play.ruvohost.example";

struct RelayConfig {
    std::string url;    // the relay endpoint; control and data connections both go here
    std::string host;   // the public play name, canonical
    std::string token;  // 64 hexadecimal characters, sent as they are
    std::uint16_t local_port = 0;  // the local server on 127.0.0.1
};

// The canonical play name (lower case, one trailing dot dropped), or why `name` is none.
Result<std::string> normalize_server_subdomain(std::string_view name);

Result<void> check_access_token(std::string_view token);

// The full check; the first failing rule names the text.
Result<void> validate_relay_config(const RelayConfig& config);

// From RUVO_LOCAL_HOSTING_URL, _HOST and _TOKEN, taken as they are, then validated.
Result<RelayConfig> local_hosting_config_from_env(std::uint16_t local_port);

}  // namespace ruvo::relay

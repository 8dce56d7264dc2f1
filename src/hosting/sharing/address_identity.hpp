#pragma once
// The server's identity at the address service: a random 64-digit remote id kept in one small
// file per account and server, made on first use and never rewritten.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "server/config/server_config.hpp"

namespace ruvo::hosting {

inline constexpr std::uint64_t identity_file_limit = 1024;
inline constexpr std::string_view identity_invalid_text = "The saved server address identity is invalid.";
inline constexpr std::string_view identity_lock_text = "The server address identity could not be loaded.";
inline constexpr std::string_view identity_not_saved_text = "The server address could not be saved.";

struct Identity {
    std::uint8_t version = 1;
    std::string remote_id;
};

constexpr auto json_fields(json::For<Identity>) {
    return json::record<Identity>("Identity", json::field("version", &Identity::version),
                                  json::field("remote_id", &Identity::remote_id));
}

struct ServerAddressIdentity {
    server::ServerConfig config;
    std::string owner_id;
    std::string remote_id;
};

Result<ServerAddressIdentity> load_address_identity(const core::AppHandle& app);

}  // namespace ruvo::hosting

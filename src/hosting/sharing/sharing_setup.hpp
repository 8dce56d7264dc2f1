#pragma once
// The sharing setup of a server: which relay, which public name, and the relay access token,
// which is only ever stored protected for the current user. Every reader goes through
// import_sharing_setup, which checks the setup against the server and opens the credential.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "relay/relay_config.hpp"

namespace ruvo::hosting {

inline constexpr std::uint64_t sharing_setup_limit = 16384;
inline constexpr std::size_t protected_credential_limit = 8192;
inline constexpr std::string_view manual_backup_name = "manual-backup.json";

struct SharingProfile {
    std::uint8_t version = 0;  // 1: manual, 2: managed
    std::string server_id;
    std::string url;
    std::string host;
    std::string token_protected;  // standard base64
    std::optional<std::string> owner_uuid;
    std::optional<std::string> remote_id;
    bool operator==(const SharingProfile&) const = default;
};

constexpr auto json_fields(json::For<SharingProfile>) {
    using json::field;
    return json::record<SharingProfile>(
               "SharingProfile", field("version", &SharingProfile::version),
               field("server_id", &SharingProfile::server_id), field("url", &SharingProfile::url),
               field("host", &SharingProfile::host), field("token_protected", &SharingProfile::token_protected),
               field("owner_uuid", &SharingProfile::owner_uuid).omit_if_none(),
               field("remote_id", &SharingProfile::remote_id).omit_if_none())
        .deny_unknown();
}

struct ImportedSetup {
    SharingProfile profile;
    relay::RelayConfig config;
};

// The one relay endpoint a setup may name: the endpoints record's relay base + "/tunnel".
std::string configured_relay_endpoint();

Result<SharingProfile> read_sharing_profile(std::string_view bytes);

// <app data>/hosting/<server id>.json; linked folders and files on the way are refused.
Result<std::filesystem::path> sharing_setup_path(const core::AppHandle& app, std::string_view server_id);

// Checks the setup against the server, in order, and opens its credential.
Result<ImportedSetup> import_sharing_setup(std::string_view bytes, std::string_view server_id, std::uint16_t port);

// The stored setup's owner, or none when there is none or it cannot be read.
std::optional<std::string> stored_setup_owner(const core::AppHandle& app);

// Two-space indentation, keys in order, owner and remote id left out when none.
Result<void> write_sharing_setup(const std::filesystem::path& path, const SharingProfile& profile);

Result<std::string> open_sharing_credential(std::string_view protected_bytes);

// A version 2 (managed) setup holding `token` protected for the current user.
Result<SharingProfile> protect_sharing_credential(std::string_view server_id, std::string_view owner_id,
                                                  std::string_view remote_id, std::string_view token,
                                                  std::string_view relay_endpoint, std::string_view host);

bool is_undashed_uuid(std::string_view text);
bool is_hex_text(std::string_view text, std::size_t length);

}  // namespace ruvo::hosting

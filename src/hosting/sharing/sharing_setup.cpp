/*
 * Turns sharing setup bytes into a relay configuration, and a fresh token into a setup that can be
 * written to disk. Import parses the record, compares its identity and endpoint with what the
 * server expects, then decodes and unprotects the token. Sealing runs the other way: it protects
 * the token, then encodes it as base64 for the JSON record. Apart from looking up the stored
 * owner, which yields none, failures come back as error results. The functions keep no state
 * between calls.
 */
#include "hosting/sharing/sharing_setup.hpp"

#include <algorithm>
#include <system_error>

#include "core/base64.hpp"
#include "core/folders.hpp"
#include "core/http/endpoints.hpp"
#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "platform/data_protection.hpp"
#include "server/config/server_config.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_paths.hpp"
#include "server/state/local_server_dir.hpp"

namespace ruvo::hosting {
namespace {

constexpr std::string_view setup_too_large_text = "The sharing setup file is too large.";
constexpr std::string_view setup_invalid_text = "Choose a valid RUVO sharing setup file.";
constexpr std::string_view other_server_text = "This sharing setup belongs to a different server.";
constexpr std::string_view managed_identity_text =
    "The managed sharing setup has an invalid account or server identity.";
constexpr std::string_view unexpected_relay_text = "The sharing setup uses an unexpected relay endpoint.";
constexpr std::string_view credential_base64_text = "The protected sharing credential is invalid.";
constexpr std::string_view relay_config_text = "The sharing setup contains an invalid address or access credential.";
constexpr std::string_view protected_size_text = "Invalid protected sharing credential.";
constexpr std::string_view other_user_text =
    "This setup can only be opened by the Windows account that created it. Generate a setup for this computer.";
constexpr std::string_view opened_token_text = "Invalid sharing credential.";
constexpr std::string_view token_length_text = "The sharing credential is invalid.";
constexpr std::string_view protect_refused_text = "The sharing setup could not be protected for your Windows account.";
constexpr std::string_view protect_size_text = "The sharing setup could not be protected.";

// The exact token length in bytes, demanded both before sealing and after opening, so the two
// directions must change together.
constexpr std::size_t token_bytes = 64;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// The length is compared first, and both letter cases count as digits. Empty text passes only when
// the wanted length is 0.
bool is_hex_text(std::string_view text, std::size_t length) {
    return text.size() == length && std::ranges::all_of(text, is_hex_digit);
}

// The dashed form has 36 characters, so it already fails on length.
bool is_undashed_uuid(std::string_view text) { return is_hex_text(text, 32); }

// Import compares a setup's url with this exact string, so changing the relay base or the suffix
// makes setups stored with the former value unacceptable.
std::string configured_relay_endpoint() { return core::http::endpoints().relay + "/tunnel"; }

Result<SharingProfile> read_sharing_profile(std::string_view bytes) { return json::read_text<SharingProfile>(bytes); }

Result<std::filesystem::path> sharing_setup_path(const core::AppHandle& app, std::string_view server_id) {
    // The id becomes part of a file name below, so it has to pass as one before it is joined to
    // the folder.
    if (auto name = core::validate_server_file_name(server_id); !name) return fail(std::move(name.error()));
    const auto data = core::app_data_folder(&app);
    std::error_code ec;
    std::filesystem::create_directories(data, ec);  // the base of the join must exist
    return server::resolve_server_path(data, "hosting/" + std::string(server_id) + ".json");
}

Result<std::string> open_sharing_credential(std::string_view protected_bytes) {
    // The bound applies to the decoded bytes, before the platform is asked to unprotect them;
    // exactly 8192 bytes still pass.
    if (protected_bytes.empty() || protected_bytes.size() > protected_credential_limit)
        return fail(std::string(protected_size_text));
    auto opened = platform::unprotect_for_current_user(protected_bytes);
    if (!opened) return fail(std::string(other_user_text));
    // The length counts bytes, not characters. The content must also be valid UTF-8, because the
    // token travels on as text.
    if (opened->size() != token_bytes || !core::is_valid_utf8(*opened)) return fail(std::string(opened_token_text));
    return std::move(*opened);
}

// The ids, endpoint and host are copied as given. For the result to pass import_sharing_setup
// later, the owner must be 32 hex digits, the remote id 64, and the endpoint equal to
// configured_relay_endpoint().
Result<SharingProfile> protect_sharing_credential(std::string_view server_id, std::string_view owner_id,
                                                  std::string_view remote_id, std::string_view token,
                                                  std::string_view relay_endpoint, std::string_view host) {
    if (token.size() != token_bytes) return fail(std::string(token_length_text));
    auto sealed = platform::protect_for_current_user(token);
    if (!sealed) return fail(std::string(protect_refused_text));
    // The same limit as in open_sharing_credential, measured before base64 enlarges the data, so a
    // setup made here is not refused on size when it is opened.
    if (sealed->empty() || sealed->size() > protected_credential_limit) return fail(std::string(protect_size_text));
    return SharingProfile{.version = 2,
                          .server_id = std::string(server_id),
                          .url = std::string(relay_endpoint),
                          .host = std::string(host),
                          .token_protected = core::encode_base64(*sealed),
                          .owner_uuid = std::string(owner_id),
                          .remote_id = std::string(remote_id)};
}

Result<ImportedSetup> import_sharing_setup(std::string_view bytes, std::string_view server_id, std::uint16_t port) {
    if (bytes.size() > sharing_setup_limit) return fail(std::string(setup_too_large_text));
    auto profile = read_sharing_profile(bytes);
    if (!profile) return fail(std::string(setup_invalid_text));
    // An unknown version and a foreign server id end in the same message.
    if ((profile->version != 1 && profile->version != 2) || profile->server_id != server_id)
        return fail(std::string(other_server_text));
    // Version 1 setups skip this check, so their owner and remote id may be absent.
    if (profile->version == 2) {
        const bool owner_ok = profile->owner_uuid && is_undashed_uuid(*profile->owner_uuid);
        const bool remote_ok = profile->remote_id && is_hex_text(*profile->remote_id, 64);
        if (!owner_ok || !remote_ok) return fail(std::string(managed_identity_text));
    }
    // The comparison is exact, and comes before the credential is decoded: a setup naming another
    // endpoint never gets its token opened.
    if (profile->url != configured_relay_endpoint()) return fail(std::string(unexpected_relay_text));
    auto sealed = core::decode_base64(profile->token_protected);
    if (!sealed) return fail(std::string(credential_base64_text));
    auto token = open_sharing_credential(*sealed);
    if (!token) return fail(std::move(token.error()));
    // The url and host are copied because the profile itself is moved into the result below. The
    // local port comes from the caller, as the setup does not store one.
    relay::RelayConfig config{.url = profile->url, .host = profile->host, .token = std::move(*token), .local_port = port};
    if (!relay::validate_relay_config(config)) return fail(std::string(relay_config_text));
    return ImportedSetup{.profile = std::move(*profile), .config = std::move(config)};
}

// Finds the server's id first, since that id names the setup file. Each failing step gives none,
// as does a setup without an owner. The credential stays sealed, so the owner can be read even
// where unprotecting would fail.
std::optional<std::string> stored_setup_owner(const core::AppHandle& app) {
    auto dir = server::local_server_dir(app);
    if (!dir) return std::nullopt;
    auto config = server::load_server_config(*dir);
    if (!config) return std::nullopt;
    auto path = sharing_setup_path(app, config->id);
    if (!path) return std::nullopt;
    auto bytes = server::read_server_file_bounded(*path, sharing_setup_limit);
    if (!bytes) return std::nullopt;
    auto profile = read_sharing_profile(*bytes);
    if (!profile) return std::nullopt;
    return profile->owner_uuid;
}

Result<void> write_sharing_setup(const std::filesystem::path& path, const SharingProfile& profile) {
    return server::write_server_file_atomic(path, json::write_record_pretty(profile));
}

}  // namespace ruvo::hosting

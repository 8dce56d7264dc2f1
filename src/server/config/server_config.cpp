/*
 * Turns the server's configuration file into a checked record and back. Loading limits the size,
 * parses, and then applies the rules for the separate fields, so a record that loads has passed
 * them all, and each failure becomes one of the fixed texts. Writing checks nothing, so whoever
 * changes a field validates it first.
 */
#include "server/config/server_config.hpp"

#include "core/json/dump.hpp"
#include "core/text/utf8.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"

namespace ruvo::server {

namespace {

// Counted in Unicode scalar values: 48 two-byte letters take 96 bytes and still fit.
constexpr std::size_t max_name_characters = 48;
constexpr std::size_t max_version_bytes = 32;

// Needs decoded characters, since the bytes 0x80 to 0x9F also occur inside ordinary UTF-8
// sequences.
bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool valid_server_name(std::string_view name) {
    // Trimming serves only this test; a name with outer spaces passes and keeps them.
    if (core::trim_white_space(name).empty()) return false;
    if (core::count_scalar_values(name) > max_name_characters) return false;
    const auto scalars = core::decode_utf8(name);
    if (!scalars) return false;
    for (const char32_t c : *scalars) {
        if (is_control_character(c)) return false;
    }
    return true;
}

// "1.21.9" passes; a space, a slash or a non-ASCII byte does not.
bool valid_version_id(std::string_view version) {
    if (version.empty() || version.size() > max_version_bytes) return false;
    for (const char c : version) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '-') return false;
    }
    return true;
}

// Checks the form only, 40 hex digits in either case, not whether the digest matches a jar.
bool valid_jar_sha1(std::string_view digest) {
    if (digest.size() != 40) return false;
    for (const char c : digest) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

std::string default_server_engine() { return "vanilla"; }

Result<void> validate_server_config(std::string_view name, std::string_view version, std::uint16_t memory_mb,
                                    std::uint16_t port) {
    if (!valid_server_name(name)) return fail(std::string(server_name_text));
    if (!valid_version_id(version)) return fail(std::string(server_version_text));
    // Both limits are inclusive: 512 and 8192 pass, 511 and 8193 do not. The port's type already
    // caps it at 65535, so only 0 is left to refuse.
    if (memory_mb < 512 || memory_mb > 8192 || port == 0) return fail(std::string(memory_and_port_text));
    return {};
}

Result<ServerConfig> parse_server_config(std::string_view bytes) {
    // Repeated here for bytes that did not come through load_server_config.
    if (bytes.size() > server_config_limit) return fail(std::string(config_too_large_text));
    // The reader's own wording would mean nothing to a player.
    auto config = json::read_text<ServerConfig>(bytes);
    if (!config) return fail(std::string(config_invalid_text));
    if (auto valid = validate_server_config(config->name, config->version, config->memory_mb, config->port); !valid) {
        return fail(std::move(valid.error()));
    }
    if (!valid_jar_sha1(config->jar_sha1) || config->java_major < 8 || config->java_major > 30) {
        return fail(std::string(server_metadata_text));
    }
    return config;
}

Result<ServerConfig> load_server_config(const std::filesystem::path& server_dir) {
    auto bytes = read_server_file_bounded(server_dir / server_config_file_name, server_config_limit);
    if (!bytes) {
        // Only an oversized file is told apart; any other read failure counts as a missing
        // configuration.
        if (bytes.error() == file_too_large_text) return fail(std::string(config_too_large_text));
        return fail(std::string(config_missing_text));
    }
    return parse_server_config(*bytes);
}

std::string serialize_server_config_pretty(const ServerConfig& config) { return json::write_record_pretty(config); }

nlohmann::ordered_json serialize_server_config(const ServerConfig& config) { return json::to_json_value(config); }

Result<void> write_server_config(const std::filesystem::path& server_dir, const ServerConfig& config) {
    return write_server_file_atomic(server_dir / server_config_file_name, serialize_server_config_pretty(config));
}

}  // namespace ruvo::server

/*
 * Works out the local server's folder from the application data folder, and its port from an
 * environment variable.
 */
#include "server/state/local_server_dir.hpp"

#include <cstdlib>
#include <string>

#include "core/text/utf8.hpp"

namespace ruvo::server {

Result<std::filesystem::path> local_server_dir(const core::AppHandle& app) {
    auto base = app.app_data_dir();
    if (!base) return fail(std::string(no_app_data_dir_text));
    return *base / "servers" / "local";
}

Result<std::uint16_t> parse_local_server_port(std::optional<std::string_view> value) {
    std::string_view digits = value.value_or("25566");
    // One plus sign is dropped: in "++80" the second fails the digit test, and "+" alone leaves
    // nothing.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return fail(std::string(invalid_port_text));
    std::uint32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return fail(std::string(invalid_port_text));
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so port is at most 65535 before the next step, and 65535 * 10
        // + 9 still fits 32 bits.
        if (port > 65535) return fail(std::string(invalid_port_text));
    }
    if (port == 0) return fail(std::string(invalid_port_text));
    return static_cast<std::uint16_t>(port);
}

Result<std::uint16_t> local_server_port() {
    const char* raw = std::getenv(std::string(local_server_port_variable).c_str());
    std::optional<std::string_view> value;
    if (raw && core::is_valid_utf8(raw)) value = raw;
    return parse_local_server_port(value);
}

}  // namespace ruvo::server

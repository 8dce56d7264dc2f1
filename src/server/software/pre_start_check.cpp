#include "server/software/pre_start_check.hpp"

#include <array>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "server/admin/server_properties_read.hpp"
#include "server/files/bounded_read.hpp"

namespace ruvo::server::software {

namespace {

constexpr std::uint64_t small_file_limit = 1048576;

struct RequiredProperty {
    std::string_view key;
    std::string_view value;
};

// What local hosting relies on: only loopback, real accounts, no remote consoles.
constexpr std::array required_properties{
    RequiredProperty{"server-ip", "127.0.0.1"},          RequiredProperty{"online-mode", "true"},
    RequiredProperty{"enable-rcon", "false"},            RequiredProperty{"enable-query", "false"},
    RequiredProperty{"management-server-enabled", "false"}, RequiredProperty{"enable-jmx-monitoring", "false"},
};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

Result<void> check_eula(const std::filesystem::path& server_dir) {
    auto text = read_server_file_bounded(server_dir / "eula.txt", small_file_limit);
    if (!text) return fail(std::string(eula_missing_text));
    const auto properties = parse_server_properties(*text);
    if (!properties) return fail(std::string(eula_not_accepted_text));
    const auto eula = properties->find("eula");
    // The server itself reads the value as Java's Boolean.parseBoolean does.
    if (eula == properties->end() || !equals_ignoring_ascii_case(eula->second, "true")) {
        return fail(std::string(eula_not_accepted_text));
    }
    return {};
}

Result<std::string> sha1_of_file(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error();
    auto digest = core::Digest::create("sha1");
    std::string buffer(1 << 20, '\0');
    while (true) {
        const auto got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return os_error(error);
        }
        if (got == 0) break;
        digest->update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    return digest->finish_hex();
}

Result<void> check_server_jar(const ServerConfig& config, const std::filesystem::path& server_dir) {
    const auto jar = server_dir / "server.jar";
    std::error_code error;
    if (!std::filesystem::is_regular_file(jar, error)) return fail(std::string(server_jar_missing_text));
    const auto size = std::filesystem::file_size(jar, error);
    if (error || size == 0 || size > server_jar_limit) return fail(std::string(server_jar_size_text));
    const auto digest = sha1_of_file(jar);
    if (!digest || !core::digest_matches(*digest, config.jar_sha1)) return fail(std::string(server_jar_modified_text));
    return {};
}

Result<void> check_properties(const ServerConfig& config, const std::filesystem::path& server_dir) {
    auto read = read_server_properties(server_dir);
    // A file that cannot be read holds none of the values either.
    const auto properties = read ? std::move(*read) : std::map<std::string, std::string>{};
    for (const auto& required : required_properties) {
        const auto found = properties.find(std::string(required.key));
        if (found == properties.end() || found->second != required.value) {
            return fail(fmt::format("Keep {}={} for local hosting.", required.key, required.value));
        }
    }
    const auto port = properties.find("server-port");
    if (port == properties.end() || port->second != std::to_string(config.port)) {
        return fail(std::string(port_mismatch_text));
    }
    return {};
}

}  // namespace

Result<void> verify_server_before_start(const ServerConfig& config, const std::filesystem::path& server_dir) {
    if (auto eula = check_eula(server_dir); !eula) return eula;
    if (auto jar = check_server_jar(config, server_dir); !jar) return jar;
    if (config.runtime) return fail(std::string(runtime_unavailable_text));
    return check_properties(config, server_dir);
}

}  // namespace ruvo::server::software

/*
 * Decides whether an installed server may start by comparing the files in its folder with the
 * saved configuration. The checks run in a fixed order and stop at the first failure, whose text
 * becomes the result: EULA, properties, world path, the runtime files when the configuration has a
 * runtime, server.jar, and last the world's version. No outcome is cached, so a new call makes the
 * checks again from the files. The helpers share no state and get the configuration and folder as
 * arguments.
 */
#include "server/software/pre_start_check.hpp"

#include <array>
#include <cerrno>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/text/utf8.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_paths.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/software/runtime_file_hash.hpp"
#include "server/software/runtime_folder.hpp"
#include "server/worlds/world_version_check.hpp"

namespace ruvo::server::software {

namespace {

constexpr std::uint64_t eula_file_limit = 1048576;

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

std::string_view trim_ascii(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The first line whose key is exactly "eula" decides; a commented line has a key starting "#".
bool eula_accepted(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Trimming also drops the "\r" of a CRLF line. With "#eula=true" followed by "eula =
        // true\r", the first key is "#eula" and is passed over, and the second line accepts.
        // "eula=TRUE" refuses, since the value must match in case.
        auto line = trim_ascii(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (trim_ascii(line.substr(0, equals)) != "eula") continue;
        return trim_ascii(line.substr(equals + 1)) == "true";
    }
    return false;
}

Result<void> check_eula(const std::filesystem::path& server_dir) {
    auto text = read_server_file_bounded(server_dir / "eula.txt", eula_file_limit);
    // A file that cannot be read within the limit, or is not valid UTF-8, is reported as missing
    // too.
    if (!text || !core::is_valid_utf8(*text)) return fail(std::string(eula_missing_text));
    if (!eula_accepted(*text)) return fail(std::string(eula_not_accepted_text));
    return {};
}

Result<void> check_properties(const ServerConfig& config, const std::filesystem::path& server_dir) {
    auto properties = read_server_properties(server_dir);
    if (!properties) return fail(std::move(properties.error()));
    for (const auto& required : required_properties) {
        const auto found = properties->find(std::string(required.key));
        // A missing key fails like a wrong value, so no server default is relied on.
        if (found == properties->end() || found->second != required.value)
            return fail(fmt::format("Keep {}={} for local hosting.", required.key, required.value));
    }
    const auto port = properties->find("server-port");
    if (port == properties->end() || port->second != format_port(config.port)) return fail(std::string(port_mismatch_text));
    return {};
}

// Accepts two shapes: "@dir/args.txt" gives "dir/args.txt", and "-jar" with "server.jar" gives
// "server.jar"; additional arguments are refused. The view points into `args`, which must outlive
// it.
Result<std::string_view> launch_target(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0].starts_with('@')) return std::string_view(args[0]).substr(1);
    if (args.size() == 2 && args[0] == "-jar") return std::string_view(args[1]);
    return fail(std::string(unsupported_launch_arguments_text));
}

Result<void> check_runtime(const RuntimeConfig& runtime, const std::filesystem::path& server_dir) {
    if (runtime.files.empty() || runtime.files.size() > max_runtime_listed_files)
        return fail(std::string(invalid_runtime_manifest_text));
    auto target = launch_target(runtime.args);
    if (!target) return fail(std::move(target.error()));
    if (auto resolved = resolve_server_path(server_dir, *target); !resolved) return fail(std::move(resolved.error()));
    // The launched file must itself be listed, spelt exactly as in the arguments; otherwise it
    // would start without its digest having been compared.
    bool covered = false;
    for (const auto& file : runtime.files) covered = covered || file.first == *target;
    if (!covered) return fail(std::string(launch_file_not_covered_text));
    for (const auto& [path, recorded] : runtime.files) {
        if (recorded.size() != 64) return fail(runtime_file_changed_text(path));
        auto resolved = resolve_server_path(server_dir, path);
        if (!resolved) return fail(std::move(resolved.error()));
        auto digest = hash_runtime_file(*resolved);
        if (!digest) return fail(std::move(digest.error()));
        if (*digest != recorded) return fail(runtime_file_changed_text(path));
    }
    return {};
}

// Owns the descriptor until destruction; copying is deleted because two owners would close the
// same number twice. A failed open leaves it negative, which the caller must test. O_CLOEXEC keeps
// it from passing to programs the process executes.
class ReadOnlyJar {
public:
    explicit ReadOnlyJar(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyJar() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyJar(const ReadOnlyJar&) = delete;
    ReadOnlyJar& operator=(const ReadOnlyJar&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Hashes in 64 KiB pieces, so memory use does not grow with the file. Reading begins at the
// descriptor's current offset, so a file already read in part would give the digest of its rest.
Result<std::string> sha1_of_open_file(int fd) {
    auto digest = core::Digest::create("sha1");
    if (!digest) return fail(std::move(digest.error()));
    std::array<char, 65536> buffer;
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // A signal can interrupt a read before data arrives; that calls for a retry.
            if (errno == EINTR) continue;
            return os_error();
        }
        if (got == 0) return digest->finish_hex();
        digest->update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
}

Result<void> check_server_jar(const ServerConfig& config, const std::filesystem::path& server_dir) {
    const ReadOnlyJar jar(server_dir / "server.jar");
    if (jar.fd() < 0) return fail(std::string(server_jar_missing_text));
    struct stat info {};
    if (::fstat(jar.fd(), &info) != 0) return os_error();
    // A folder opens read-only too; it is no jar.
    if (!S_ISREG(info.st_mode)) return fail(std::string(server_jar_missing_text));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size == 0 || size > server_jar_limit) return fail(std::string(server_jar_size_text));
    auto digest = sha1_of_open_file(jar.fd());
    if (!digest) return fail(std::move(digest.error()));
    if (*digest != config.jar_sha1) return fail(std::string(server_jar_modified_text));
    return {};
}

Result<void> check_active_world_version(const std::filesystem::path& server_dir) {
    auto world = resolve_property_path(server_dir);
    if (!world) return fail(std::move(world.error()));
    return check_world_version(server_dir, *world);
}

}  // namespace

std::string runtime_file_changed_text(std::string_view path) {
    return fmt::format("Runtime file changed: {}. Reinstall the selected server software.", path);
}

std::string format_port(std::uint16_t port) { return std::to_string(port); }

Result<void> verify_server_before_start(const ServerConfig& config, const std::filesystem::path& server_dir) {
    if (auto eula = check_eula(server_dir); !eula) return eula;
    if (auto properties = check_properties(config, server_dir); !properties) return properties;
    // Only success matters here: a bad world path is reported before the files are hashed, and the
    // path is resolved again for the version check.
    if (auto world = resolve_property_path(server_dir); !world) return fail(std::move(world.error()));
    // The runtime check adds to the server.jar check below and does not replace it.
    if (config.runtime) {
        if (auto runtime = check_runtime(*config.runtime, server_dir); !runtime) return runtime;
    }
    if (auto jar = check_server_jar(config, server_dir); !jar) return jar;
    return check_active_world_version(server_dir);
}

}  // namespace ruvo::server::software

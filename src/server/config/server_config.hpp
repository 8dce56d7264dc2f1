#pragma once
// The local server's own description of itself, `ruvo-server.json` in the server folder: what is
// installed, how it is launched and on which port it listens.
//
//     auto config = load_server_config(dir);        // every fault a text the player sees
//     std::string file = serialize_server_config_pretty(*config);

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view server_config_file_name = "ruvo-server.json";
inline constexpr std::uint64_t server_config_limit = 1048576;

inline constexpr std::string_view config_missing_text = "Server configuration is missing.";
inline constexpr std::string_view config_too_large_text = "Server configuration is too large.";
inline constexpr std::string_view config_invalid_text = "Server configuration is invalid.";
inline constexpr std::string_view server_name_text = "Choose a server name with 1–48 characters.";
inline constexpr std::string_view server_version_text = "Invalid Minecraft version.";
inline constexpr std::string_view memory_and_port_text = "Choose 512–8192 MB of memory and a valid local port.";
inline constexpr std::string_view server_metadata_text = "Server metadata is invalid.";

// How loader-based server software is launched, and the digests its launch files must keep.
struct RuntimeConfig {
    std::vector<std::string> args;  // in place of "-jar" "server.jar"
    std::vector<std::pair<std::string, std::string>> files;  // relative path, digest
    bool operator==(const RuntimeConfig&) const = default;
};

struct ServerConfig {
    std::string id = "local";
    std::string name;
    std::string version;
    std::uint16_t memory_mb = 0;
    std::uint32_t java_major = 0;
    std::string jar_sha1;
    std::uint16_t port = 0;
    std::string engine = "vanilla";
    std::optional<RuntimeConfig> runtime;  // none for a plain server jar
    bool operator==(const ServerConfig&) const = default;
};

// The engine of records that name none: "vanilla".
std::string default_server_engine();

constexpr auto json_fields(json::For<RuntimeConfig>) {
    return json::record<RuntimeConfig>("RuntimeConfig", json::field("args", &RuntimeConfig::args),
                                       json::field("files", &RuntimeConfig::files))
        .object_only();
}

constexpr auto json_fields(json::For<ServerConfig>) {
    return json::record<ServerConfig>(
               "ServerConfig", json::field("id", &ServerConfig::id).or_value("local"),
               json::field("name", &ServerConfig::name), json::field("version", &ServerConfig::version),
               json::field("memory_mb", &ServerConfig::memory_mb), json::field("java_major", &ServerConfig::java_major),
               json::field("jar_sha1", &ServerConfig::jar_sha1), json::field("port", &ServerConfig::port),
               json::field("engine", &ServerConfig::engine).or_call(default_server_engine),
               json::field("runtime", &ServerConfig::runtime))
        .object_only();
}

// The name, version, memory and port a configuration may hold; the first failed rule's text.
Result<void> validate_server_config(std::string_view name, std::string_view version, std::uint16_t memory_mb,
                                    std::uint16_t port);

// Reads and checks `ruvo-server.json` in `server_dir`; no lock, no side effects.
Result<ServerConfig> load_server_config(const std::filesystem::path& server_dir);

// The same check on bytes already read.
Result<ServerConfig> parse_server_config(std::string_view bytes);

// The file form: two-space indent, every key, `runtime` null when absent, no final line feed.
std::string serialize_server_config_pretty(const ServerConfig& config);
// The front end's form of the same keys.
nlohmann::ordered_json serialize_server_config(const ServerConfig& config);

}  // namespace ruvo::server

namespace ruvo::server {

// Replaces ruvo-server.json in `server_dir` with the file form of `config`.
Result<void> write_server_config(const std::filesystem::path& server_dir, const ServerConfig& config);

}  // namespace ruvo::server

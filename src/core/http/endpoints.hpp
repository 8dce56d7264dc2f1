#pragma once
// Where every online service lives, and how tests reach fakes of them.
//
// One process-wide record, readable from every thread. It starts with the defaults, replaced by
// the JSON file that the environment variable RUVO_ENDPOINTS names (read once, at first use); a
// file that cannot be read stops the program. Every HTTP client reads it for each request.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/product.hpp"
#include "core/result.hpp"

namespace ruvo::core::http {

// The public file hosts of the two pack sites (Modrinth's, then CurseForge's three): the base
// addresses below start from them, and so does the list of hosts pack files may come from.
inline constexpr std::array<std::string_view, 4> pack_file_addresses = {
    "https://cdn.modrinth.com", "https://edge.forgecdn.net", "https://media.forgecdn.net",
    "https://mediafilez.forgecdn.net"};
inline constexpr std::array<std::string_view, 4> pack_file_hosts = [] {
    std::array<std::string_view, 4> hosts{};
    for (std::size_t i = 0; i < hosts.size(); ++i) hosts[i] = pack_file_addresses[i].substr(std::string_view("https://").size());
    return hosts;
}();

}  // namespace ruvo::core::http

// Base addresses (scheme, host and optional port, no trailing slash), one line per service:
// X(field and JSON key, default, kind). A `websocket` address takes ws:// or wss://, an `http`
// one http:// or https://. The maker's services (update_host, maker_site, maker_api,
// maker_backend, relay, address_service and signaling, the page's Play together service) are
// settings of the build: their defaults are names under the reserved top-level domain "example",
// which never resolve, so that no one else can ever answer for them. The hosting services keep a
// domain of their own, as long as the one they stand for: the relay endpoint is 40 characters.
#define RUVO_ENDPOINT_FIELDS(X)                                                      \
    X(update_host, "https://update.ruvo.example", http)                              \
    X(maker_site, ::ruvo::core::maker_web_address, http)                             \
    X(microsoft_login, "https://login.live.com", http)                               \
    X(xbox_user_auth, "https://user.auth.xboxlive.com", http)                        \
    X(xsts_auth, "https://xsts.auth.xboxlive.com", http)                             \
    X(minecraft_services, "https://api.minecraftservices.com", http)                 \
    X(mojang_meta, "https://piston-meta.mojang.com", http)                           \
    X(mojang_assets, "https://resources.download.minecraft.net", http)               \
    X(adoptium_api, "https://api.adoptium.net", http)                                \
    X(mojang_api, "https://api.mojang.com", http)                                    \
    X(session_server, "https://sessionserver.mojang.com", http)                      \
    X(fabric_meta, "https://meta.fabricmc.net", http)                                \
    X(forge_files, "https://files.minecraftforge.net", http)                         \
    X(forge_maven, "https://maven.minecraftforge.net", http)                         \
    X(neoforge_maven, "https://maven.neoforged.net", http)                           \
    X(paper_api, "https://fill.papermc.io", http)                                    \
    X(paper_files, "https://fill-data.papermc.io", http)                             \
    X(modrinth_api, "https://api.modrinth.com", http)                                \
    X(modrinth_cdn, ::ruvo::core::http::pack_file_addresses[0], http)                \
    X(curseforge_edge_files, ::ruvo::core::http::pack_file_addresses[1], http)       \
    X(curseforge_media_files, ::ruvo::core::http::pack_file_addresses[2], http)      \
    X(curseforge_mediafilez_files, ::ruvo::core::http::pack_file_addresses[3], http) \
    X(maker_api, ::ruvo::core::maker_api_address, http)                              \
    X(maker_backend, ::ruvo::core::maker_backend_address, http)                      \
    X(relay, "wss://relay.play.ruvohost.example", websocket)                         \
    X(address_service, "wss://addresses.ruvohost.example", websocket)                \
    X(signaling, "wss://signal.ruvohost.example", websocket)                         \
    X(discord, "https://discord.com", http)                                          \
    X(fonts, "https://fonts.googleapis.com", http)

namespace ruvo::core::http {

// The schemes a base address takes.
enum class EndpointKind { http, websocket };

struct Endpoints {
#define RUVO_ENDPOINT_MEMBER(name, public_default, kind) std::string name{public_default};
    RUVO_ENDPOINT_FIELDS(RUVO_ENDPOINT_MEMBER)
#undef RUVO_ENDPOINT_MEMBER

    // Test settings. A PEM file of certificates trusted beside the system's store.
    std::filesystem::path extra_ca_file;
    // The maker's authoritative name server and the service address whose route names the
    // local interface (IPv4, dotted decimal). Empty: unset, as the maker's service does not
    // exist here; the steps that need one fail at once instead of waiting on a made-up address.
    std::string hosting_name_server;
    std::string hosting_service_address;
    // The crash-analysis service's key (a secret: never logged or shown); empty: none set here.
    std::string crash_analysis_api_key;
    // Host names whose connections go to 127.0.0.1 (same port), so that https and exact-host
    // checks stay real against local fakes. An entry "name:port" sends the name's port 443 to
    // that port instead, for callers that accept no port but the default one.
    std::vector<std::string> host_map;
    // Where pack files may be downloaded from over https: exact host names, and domains whose
    // every sub-host counts (never the bare domain itself).
    std::vector<std::string> pack_download_hosts{pack_file_hosts.begin(), pack_file_hosts.end()};
    std::vector<std::string> pack_download_domains{"modrinth.com"};
    // The resource-pack converter's release download (a full https address) and the SHA-256 its
    // jar must have. Neither is built in: until both are configured no converter jar is accepted.
    std::string resource_pack_converter_url;
    std::string resource_pack_converter_sha256;

    bool operator==(const Endpoints&) const = default;
};

// A copy of the current record.
Endpoints endpoints();
// Replaces the record for the whole process (tests).
void set_endpoints(Endpoints record);

// A record from JSON text: the defaults with the file's keys laid over them. Keys are the field
// names above plus "extra_ca_file", "crash_analysis_api_key", "host_map", "hosting_name_server",
// "hosting_service_address", "resource_pack_converter_url" and "resource_pack_converter_sha256";
// any other key is an error. The pack download host lists read as "pack_download_hosts" and
// "pack_download_domains". An error names the key it refuses.
Result<Endpoints> parse_endpoints(std::string_view json_text);
Result<Endpoints> read_endpoints_file(const std::filesystem::path& file);

// The file named by RUVO_ENDPOINTS, or the defaults when the variable is unset or empty. A file
// that cannot be read or holds a refused value is an error: the record never falls back to the
// public services in silence.
Result<Endpoints> endpoints_from_environment();

// The exit code of a program that RUVO_ENDPOINTS stopped.
inline constexpr int endpoints_refused_exit_code = 78;

// For a program's first lines, before it starts anything: reads RUVO_ENDPOINTS into the record,
// or prints one line with the reason on standard error and ends the process with
// endpoints_refused_exit_code. The first use of the record does the same when no program called
// this before.
void require_endpoints_from_environment();

}  // namespace ruvo::core::http

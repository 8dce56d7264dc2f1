/*
 * Installs an official release by narrowing down what to fetch, then building the folder aside and
 * renaming it. The manifest leads to the version's metadata, and that to a jar entry and a Java
 * version, all checked before anything is written to disk. The jar, properties, eula and
 * configuration then go into the staging folder. The steps run in sequence, and the first failure
 * returns its message while the staging folder's owner cleans up.
 */
#include "server/process/install_official.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/staging_dir.hpp"
#include "platform/rename.hpp"
#include "server/process/official_address.hpp"
#include "server/process/official_fetch.hpp"
#include "server/process/official_jar.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

// A SHA-1 digest is 20 bytes, hence exactly 40 hex digits; both cases pass here, and the installer
// lowers them later.
bool is_sha1_hex(std::string_view text) {
    return text.size() == 40 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool path_exists(const fs::path& path) {
    // lstat doesn't follow a symbolic link, so even a link to a missing target counts as existing.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

struct ChosenServer {
    OfficialDownload jar;
    std::uint32_t java_major = 8;
};

Result<ChosenServer> choose_official_server(const core::http::HttpClient& client, const std::string& version) {
    auto manifest = fetch_official_manifest(client, official_manifest_url());
    if (!manifest) return fail(std::move(manifest.error()));
    // The type is tested along with the id, so a snapshot's id is refused like an unknown one.
    const auto entry = std::ranges::find_if(
        manifest->versions, [&](const versions::VersionEntry& e) { return e.id == version && e.type == "release"; });
    if (entry == manifest->versions.end()) return fail("Choose an official Minecraft release.");
    auto metadata = fetch_official_metadata(client, entry->url);
    if (!metadata) return fail(std::move(metadata.error()));
    // Guards against metadata that describes a different version from the one the manifest entry
    // was picked for.
    if (metadata->id != version) return fail("Minecraft metadata does not match the selected version.");
    if (!metadata->downloads.server) return fail("No official server is available for this version.");
    const auto& jar = *metadata->downloads.server;
    // Checked before the download starts: an empty or oversized jar, or a digest of the wrong
    // shape, ends the install without fetching it.
    if (jar.size == 0 || jar.size > official_jar_limit || !is_sha1_hex(jar.sha1)) {
        return fail("Invalid official server download metadata.");
    }
    // Metadata without a Java entry counts as Java 8, the lowest major version accepted below.
    const std::uint32_t java = metadata->java_version ? metadata->java_version->major_version : 8;
    if (java < 8 || java > 30) return fail("This server's Java version is not supported yet.");
    return ChosenServer{jar, java};
}

Result<void> write_small_files(const fs::path& staging, const OfficialInstallRequest& request,
                               const InstalledJar& installed) {
    if (auto written = core::write_file_atomic(staging / "server.properties", installed_server_properties(request.port));
        !written) {
        return written;
    }
    if (auto written = core::write_file_atomic(staging / "eula.txt", installed_eula_text()); !written) return written;
    // The configuration text comes from the caller's callback, which needs the jar's digest and
    // Java version; its failure ends the install before the rename.
    auto config = request.config_json(installed);
    if (!config) return fail(std::move(config.error()));
    return core::write_file_atomic(staging / "ruvo-server.json", *config);
}

}  // namespace

std::string installed_server_properties(std::uint16_t port) {
    return fmt::format(
        "# Managed by RUVO Local Hosting\n"
        "server-ip=127.0.0.1\n"
        "server-port={}\n"
        "online-mode=true\n"
        "enable-rcon=false\n"
        "enable-query=false\n"
        "enable-jmx-monitoring=false\n"
        "management-server-enabled=false\n"
        "max-players=8\n"
        "view-distance=8\n"
        "simulation-distance=6\n"
        "motd=RUVO Local Server\n",
        port);
}

std::string_view installed_eula_text() { return "# Accepted explicitly in RUVO server setup\neula=true\n"; }

Result<InstalledJar> install_official_files(const OfficialInstallRequest& request) {
    request.log(fmt::format("Downloading official Minecraft {} server\u2026", request.version));
    auto client = official_http_client();
    if (!client) return fail(std::move(client.error()));
    auto chosen = choose_official_server(*client, request.version);
    if (!chosen) return fail(std::move(chosen.error()));

    const fs::path parent = request.server_dir.parent_path();
    // A bare name such as "server" has no parent, and a path ending in "/" has no file name;
    // either would leave no place beside the target for the staging folder.
    if (parent.empty() || request.server_dir.filename().empty()) return fail("Invalid server directory.");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return os_error(ec.value());
    // Removed on every failure; after the rename nothing is left under its name.
    auto staging = core::unique_stage_path(parent, install_stage_prefix);
    if (!staging) return fail(std::move(staging.error()));

    if (auto jar = download_official_jar(*client, chosen->jar, staging->path() / "server.jar", request.log); !jar) {
        return fail(std::move(jar.error()));
    }
    InstalledJar installed{.sha1 = chosen->jar.sha1, .java_major = chosen->java_major};
    // Puts the recorded digest in one form whatever case the metadata used: "AB12" becomes "ab12".
    std::ranges::transform(installed.sha1, installed.sha1.begin(),
                           [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    if (auto files = write_small_files(staging->path(), request, installed); !files) return fail(std::move(files.error()));
    // The folder can appear while the jar is downloading. This test gives that case its own
    // message, and the no-replace rename after it covers the moment between test and move.
    if (path_exists(request.server_dir)) return fail("The server directory appeared during setup; nothing was overwritten.");
    if (auto moved = platform::rename_no_replace(staging->path(), request.server_dir); !moved) {
        return fail("Could not finish server setup: " + moved.error());
    }
    return installed;
}

}  // namespace ruvo::server

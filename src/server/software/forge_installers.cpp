/*
 * Finds the installer build for a Minecraft version, downloads it against its published checksum
 * and works out the launch argument that the installed files provide. The two resolvers read
 * different sources, a JSON promotions list and a Maven metadata file, but both end in an
 * InstallerBuild. That value then drives the rest: its URL feeds the verified download, and its
 * library folder tells where the argument file must lie once the installer has run in the staging
 * folder.
 */
#include "server/software/forge_installers.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/provider_client.hpp"
#include "core/http/provider_hosts.hpp"
#include "core/names.hpp"
#include "core/text/split.hpp"
#include "core/text/utf8.hpp"
#include "core/zip/archive.hpp"
#include "server/files/atomic_write.hpp"

namespace ruvo::server::software {

namespace {

// Removes every trailing slash, so a base may be configured with or without them and the paths
// joined to it stay the same.
std::string trimmed_base(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// Here the version is the joined form, such as 1.20.1-47.2.0, which appears in the folder, in the
// JAR's name and in the library folder. The library folder is relative and is joined to the
// staging folder later.
InstallerBuild forge_build(std::string version) {
    const auto base = trimmed_base(core::http::endpoints().forge_maven);
    return {version, base + "/net/minecraftforge/forge/" + version + "/forge-" + version + "-installer.jar",
            "libraries/net/minecraftforge/forge/" + version};
}

InstallerBuild neoforge_build(std::string version) {
    const auto base = trimmed_base(core::http::endpoints().neoforge_maven);
    return {version, base + "/releases/net/neoforged/neoforge/" + version + "/neoforge-" + version + "-installer.jar",
            "libraries/net/neoforged/neoforge/" + version};
}

// The number after the last dot, or the whole text when there is no dot: 21.1.10 gives 10. Text
// that is not entirely digits, or a number too large for 32 bits, gives 0 and so sorts lowest.
std::uint32_t last_number(std::string_view version) {
    const auto part = version.substr(version.rfind('.') + 1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size() ? value : 0;
}

// Keeps out versions with a suffix, such as 21.4.3-beta, because a letter or hyphen fails the
// test.
bool plain_numbered(std::string_view version) {
    return std::all_of(version.begin(), version.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The first word of the checksum file, split at Unicode white space.
std::string first_word(std::string_view text) {
    // A checksum file may hold the digest alone or the digest followed by a file name; both give
    // the digest. Empty or undecodable text gives an empty word, which the caller reports as a
    // missing checksum.
    const auto trimmed = core::trim_white_space(text);
    const auto scalars = core::decode_utf8(trimmed);
    if (!scalars) return {};
    std::string word;
    for (const char32_t scalar : *scalars) {
        if (core::is_unicode_white_space(scalar)) break;
        core::append_utf8(word, scalar);
    }
    return word;
}

}  // namespace

Result<InstallerBuild> resolve_forge_installer(const core::http::HttpClient& client, std::string_view minecraft_version) {
    const auto record = core::http::endpoints();
    auto promotions = core::http::fetch_provider_json(client, trimmed_base(record.forge_files) + "/net/minecraftforge/forge/promotions_slim.json",
                                                      core::http::forge_files_hosts());
    if (!promotions) return fail(std::move(promotions.error()));
    const auto promos = promotions->is_object() ? promotions->find("promos") : promotions->end();
    // The object test comes first so that the iterators are compared and followed only when the
    // answer really is an object.
    if (!promotions->is_object() || promos == promotions->end() || !promos->is_object()) {
        return fail(std::string(no_forge_build_text));
    }
    std::optional<std::string> build;
    // The recommended build wins, and the latest one is taken only when the recommended entry is
    // absent or not a string. For 1.20.1 the keys tried are 1.20.1-recommended and then
    // 1.20.1-latest.
    for (const char* kind : {"-recommended", "-latest"}) {
        const auto member = promos->find(std::string(minecraft_version) + kind);
        if (member != promos->end() && member->is_string()) {
            build = member->get<std::string>();
            break;
        }
    }
    if (!build) return fail(std::string(no_forge_build_text));
    // The build text comes from the network and goes into both a URL and a folder path, so it is
    // checked before forge_build uses it.
    if (auto safe = core::validate_server_file_name(*build); !safe) return fail(std::move(safe.error()));
    return forge_build(std::string(minecraft_version) + "-" + *build);
}

Result<std::string> neoforge_version_prefix(std::string_view minecraft_version) {
    const auto parts = core::split_text(minecraft_version, '.');
    if (parts[0] != "1") return std::string(minecraft_version) + ".";
    if (parts.size() < 2) return fail(std::string(unsupported_neoforge_version_text));
    return std::string(parts[1]) + "." + std::string(parts.size() > 2 ? parts[2] : "0") + ".";
}

Result<std::string> choose_neoforge_version(std::string_view metadata, std::string_view prefix) {
    constexpr std::string_view open = "<version>";
    constexpr std::string_view close = "</version>";
    std::vector<std::string_view> candidates;
    for (auto at = metadata.find(open); at != std::string_view::npos;) {
        const auto start = at + open.size();
        const auto next = metadata.find(open, start);
        // Each piece ends at the next opening tag before the closing tag is looked for, so an
        // element that is never closed cannot swallow the one after it.
        auto piece = metadata.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        piece = piece.substr(0, piece.find(close));
        if (piece.starts_with(prefix) && plain_numbered(piece)) candidates.push_back(piece);
        at = next;
    }
    if (candidates.empty()) return fail(std::string(no_neoforge_build_text));
    // Sorting by the last number as a number puts 21.1.10 after 21.1.9, where comparing text would
    // not. The sort is stable, so among equal numbers the one listed last in the metadata is
    // chosen. The views point into the metadata, hence the copy on return.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](std::string_view a, std::string_view b) { return last_number(a) < last_number(b); });
    return std::string(candidates.back());
}

Result<InstallerBuild> resolve_neoforge_installer(const core::http::HttpClient& client,
                                                  std::string_view minecraft_version) {
    const auto base = core::http::endpoints().neoforge_maven;
    auto metadata = core::http::provider_get(client, trimmed_base(base) + "/releases/net/neoforged/neoforge/maven-metadata.xml",
                                             core::http::neoforge_maven_hosts(), neoforge_metadata_limit);
    if (!metadata) return fail(std::move(metadata.error()));
    if (!core::is_valid_utf8(*metadata)) return fail(std::string(download_not_utf8_text));
    auto prefix = neoforge_version_prefix(minecraft_version);
    if (!prefix) return fail(std::move(prefix.error()));
    auto version = choose_neoforge_version(*metadata, *prefix);
    if (!version) return fail(std::move(version.error()));
    return neoforge_build(std::move(*version));
}

// Guards against an installer that is intact but made for another Minecraft version: the profile's
// "minecraft" text must equal the requested version exactly.
Result<void> check_installer_profile(std::string bytes, std::string_view minecraft_version) {
    auto archive = core::zip::Archive::from_bytes(std::move(bytes));
    if (!archive) return fail(std::string(installer_not_jar_text));
    const auto* entry = archive->find("install_profile.json");
    if (!entry) return fail(std::string(installer_metadata_missing_text));
    auto reader = archive->open_entry(*entry);
    if (!reader) return fail(std::string(installer_metadata_missing_text));
    // At most the first 1 MiB: a longer profile is cut and fails to parse.
    std::string profile(install_profile_limit, '\0');
    std::size_t filled = 0;
    // One read may deliver less than asked, so the loop goes on until the buffer is full or a read
    // of 0 marks the entry's end; the resize then drops the unused zero bytes, which would
    // otherwise break the parse.
    while (filled < profile.size()) {
        auto read = reader->read(std::span<char>(profile.data() + filled, profile.size() - filled));
        if (!read) return fail(std::move(read.error()));
        if (*read == 0) break;
        filled += *read;
    }
    profile.resize(filled);
    if (!core::is_valid_utf8(profile)) return fail("Installer metadata is not valid UTF-8.");
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(profile);
    } catch (const nlohmann::json::exception& error) {
        return fail(error.what());
    }
    const auto minecraft = parsed.is_object() ? parsed.find("minecraft") : parsed.end();
    if (!parsed.is_object() || minecraft == parsed.end() || !minecraft->is_string() ||
        minecraft->get<std::string>() != minecraft_version) {
        return fail(std::string(installer_version_mismatch_text));
    }
    return {};
}

// The file is written last, after the checksum and the profile have both passed, so a failed call
// puts no unverified installer.jar into the staging folder. Asking for the checksum first also
// spares the large download when that request fails.
Result<void> fetch_verified_installer(const core::http::HttpClient& client, const InstallerBuild& build,
                                      std::string_view minecraft_version, const std::filesystem::path& staging) {
    const auto hosts = core::http::installer_hosts();
    auto checksum = core::http::provider_get(client, build.installer_url + ".sha1", hosts, installer_checksum_limit);
    if (!checksum) return fail(std::move(checksum.error()));
    if (!core::is_valid_utf8(*checksum)) return fail(std::string(download_not_utf8_text));
    auto installer = core::http::provider_get(client, build.installer_url, hosts, installer_limit);
    if (!installer) return fail(std::move(installer.error()));
    const auto digest = first_word(*checksum);
    if (digest.empty()) return fail(std::string(missing_installer_checksum_text));
    if (auto verified = core::verify_download_checksum(*installer, "sha1", digest); !verified) return verified;
    // The check consumes its argument, so it gets a copy; the original bytes are still needed for
    // the write below.
    if (auto checked = check_installer_profile(*installer, minecraft_version); !checked) return checked;
    return write_server_file_atomic(staging / "installer.jar", *installer);
}

// Call this after the installer has run, since the argument file must already exist under the
// staging folder. The returned path is relative, so it resolves only when the server is launched
// from its own folder, and it stays valid if the staging folder is moved. The leading @ is Java's
// notation for reading arguments from a file.
Result<std::vector<std::string>> installer_launch_arguments(const std::filesystem::path& staging,
                                                            const InstallerBuild& build) {
    const auto relative = build.library_folder + "/" + std::string(installer_argument_file);
    std::error_code error;
    // With the error code passed in, a failed lookup does not throw but counts as a missing file.
    if (!std::filesystem::is_regular_file(staging / relative, error)) return fail(std::string(installer_no_arguments_text));
    return std::vector<std::string>{"@" + relative};
}

}  // namespace ruvo::server::software

/*
 * Installs one chosen CurseForge file into the stopped server. install_curseforge_file checks the
 * ids and the SHA-1's form, then claims the server and holds the claim while install_cf_claimed
 * runs. That step reads the configuration and the installed list, downloads into a staging folder,
 * compares the SHA-1, checks the archive and hands the file with its new record to
 * install_extension_file. Title and icon come from the caller, so they are cleaned before they
 * enter the record.
 */
#include "server/extensions/curseforge_install.hpp"

#include <algorithm>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/url.hpp"
#include "core/staging_dir.hpp"
#include "core/text/utf8.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/content_download.hpp"
#include "server/extensions/content_files.hpp"
#include "server/extensions/extension_archive.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/extensions/install_files.hpp"
#include "server/extensions/modrinth_requests.hpp"
#include "server/software/provider_client.hpp"
#include "server/software/provider_hosts.hpp"
#include "server/software/server_paths.hpp"
#include "server/state/operation_guard.hpp"

namespace ruvo::server {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_cf_title_characters = 80;
constexpr std::string_view checksum_missing_cf_text = "Provider checksum is missing.";
// The first request and at most three redirects.
constexpr unsigned max_cf_redirects = 3;

// Tests the form only, 40 hex digits in either case; the value is compared after the download.
bool is_sha1_hex(std::string_view text) {
    return text.size() == 40 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Covers both control ranges and DEL: U+0000 to U+001F, and U+007F to U+009F.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

Extension curseforge_record(const CurseForgeFile& file, const ServerConfig& config,
                            const std::optional<std::string>& world, std::string path, std::string hash) {
    Extension record;
    // The prefix marks the source: mod 123 with file 456 gives project id cf-123 and version id
    // 456.
    record.project_id = "cf-" + std::to_string(file.mod_id);
    record.version_id = std::to_string(file.file_id);
    record.title = curseforge_title(file.title, record.project_id);
    record.kind = file.kind;
    record.engine = config.engine;
    record.world = world;
    record.path = std::move(path);
    record.hash = std::move(hash);
    record.enabled = true;
    record.local = false;
    record.game_versions = {config.version};
    record.icon_url = curseforge_icon(file.icon_url);
    return record;
}

// The caller must hold the server's claim. Each check that needs no network comes before the
// download, so a kind the software does not take costs no transfer.
Result<void> install_cf_claimed(LocalServerState& state, const fs::path& server_dir, const CurseForgeFile& file) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    if (auto takes = content_kinds_for_software(config->engine, file.kind); !takes) return fail(std::move(takes.error()));
    auto installed = read_extensions(server_dir);
    if (!installed) return fail(std::move(installed.error()));
    // Stays empty for every kind but a datapack, which belongs to the world active at this moment;
    // the same value then sets both the folder and the record.
    std::optional<std::string> world;
    if (file.kind == "datapack") {
        auto active = active_world_name(server_dir);
        if (!active) return fail(std::move(active.error()));
        world = std::move(*active);
    }
    auto client = core::http::download_http_client();
    if (!client) return fail(std::move(client.error()));
    // Streamed into the staging folder, which goes with every end of the install.
    auto stage = core::unique_stage_path(server_dir);
    if (!stage) return fail(std::move(stage.error()));
    // Built from the two numbers and the kind's ending, so no provider text reaches the path. The
    // same name serves in the staging folder and in the content folder.
    const std::string file_name = "ruvo-cf-" + std::to_string(file.mod_id) + "-" + std::to_string(file.file_id) +
                                  std::string(content_file_ending(file.kind));
    auto streamed = download_content_file(*client, file.url, software::curseforge_file_hosts(), content_file_limit,
                                          stage->path() / file_name, "sha1", max_cf_redirects);
    if (!streamed) return fail(std::move(streamed.error()));
    // Compared before the archive is opened, so bytes other than the chosen file's are refused
    // without being parsed.
    if (!core::digest_matches(streamed->checksum, file.sha1)) return fail(std::string(core::checksum_mismatch_text));
    if (auto archive = check_extension_archive(stage->path() / file_name, file.kind, config->engine); !archive) return archive;
    std::vector<NewExtensionFile> entries;
    // The SHA-1 served only for the comparison; the record keeps the SHA-256 that was computed
    // during the same download.
    entries.push_back({curseforge_record(file, *config, world, content_folder(file.kind, world) + "/" + file_name,
                                         std::move(streamed->sha256)),
                       file_name});
    return install_extension_file(state, server_dir, std::move(*installed), std::move(entries), world, stage->path());
}

}  // namespace

std::string curseforge_title(std::string_view title, std::string_view project_id) {
    std::string cleaned;
    // A title that is not valid UTF-8 decodes to nothing here and so ends as the project id.
    for (char32_t c : core::decode_utf8(title).value_or(std::u32string())) {
        if (!is_control(c)) core::append_utf8(cleaned, c);
    }
    // Cut after the cleaning, so removed control characters do not count towards the 80, and by
    // whole characters, so no UTF-8 sequence is split.
    std::string cut(core::truncate_scalar_values(cleaned, max_cf_title_characters));
    // The trimmed text is only tested; a title with outer spaces keeps them.
    if (core::trim_white_space(cut).empty()) return std::string(project_id);
    return cut;
}

std::optional<std::string> curseforge_icon(const std::optional<std::string>& icon_url) {
    if (!icon_url) return std::nullopt;
    auto url = core::http::parse_http_url(*icon_url);
    if (!url || url->scheme != "https") return std::nullopt;
    // The host must equal the configured media host exactly; a subdomain of it gives no icon.
    if (url->host != software::provider_host(core::http::endpoints().curseforge_media_files)) return std::nullopt;
    return url->href;
}

Result<void> install_curseforge_file(LocalServerState& state, const fs::path& server_dir, const CurseForgeFile& file) {
    // Zero is the default of both ids in CurseForgeFile, so an id that was never set is refused
    // here.
    if (file.mod_id == 0 || file.file_id == 0) return fail(std::string(invalid_curseforge_project_text));
    if (!is_sha1_hex(file.sha1)) return fail(std::string(checksum_missing_cf_text));
    // Must stay in scope until the install returns: it keeps the claim on the stopped server while
    // files and records change.
    auto claim = ensure_server_stopped(state);
    if (!claim) return fail(std::move(claim.error()));
    return install_cf_claimed(state, server_dir, file);
}

}  // namespace ruvo::server

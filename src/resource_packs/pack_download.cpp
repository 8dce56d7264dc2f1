/*
 * Downloads one pack archive into a folder and answers the name it was saved under. Name and
 * address are checked before anything touches the disk; fetch_into then writes the body to a
 * temporary file, following redirects by hand so that is_allowed_download_url judges each hop.
 * Only a file that starts with the zip letters is moved to a free name. IncomingGuard covers the
 * stretch between creating the temporary file and that move, so early returns in between clean up.
 */
#include "resource_packs/pack_download.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/temp_path_guard.hpp"
#include "core/text/utf8.hpp"
#include "resource_packs/free_pack_path.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;
namespace http = core::http;

namespace pack_download_detail {

// Handed to the client as its error text and compared for equality in transfer_failure, so both
// uses must share this one constant.
constexpr std::string_view too_large_text = "The downloaded file is too large.";
constexpr std::string_view not_a_zip_text = "The downloaded file is not a zip pack.";

// Removes the ".zip.incoming" file unless the pack reached its own name.
class IncomingGuard {
public:
    explicit IncomingGuard(fs::path path) : path_(std::move(path)) {}
    ~IncomingGuard() {
        if (!path_.empty()) core::remove_path_with_retries(path_);
    }
    IncomingGuard(const IncomingGuard&) = delete;
    IncomingGuard& operator=(const IncomingGuard&) = delete;
    void release() { path_.clear(); }

private:
    fs::path path_;
};

// Allows a tab and the bytes 0x20 to 0x7E, so a Location with control bytes or raw non-ASCII is
// refused before it is parsed.
bool is_visible_header_text(std::string_view value) {
    return std::ranges::all_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

// The address that answered serves as the base, so a relative Location resolves against the
// current hop and not the first address.
Result<http::Url> redirect_target(const http::Url& from, const http::Response& response) {
    const auto location = response.headers.get("location");
    if (!location || !is_visible_header_text(*location)) return fail("Download redirect is missing a target.");
    auto next = http::parse_url(*location, &from);
    if (!next) return fail("Invalid download redirect.");
    if (!is_allowed_download_url(*next)) return fail("Refusing a download redirect to another site.");
    return next;
}

// The size-limit message is already fit to show and passes unchanged; other client errors get the
// prefix.
std::string transfer_failure(std::string error) {
    if (error == too_large_text) return error;
    return fmt::format("Download failed: {}", error);
}

// A file of zero or one byte makes the read fail and so does not count as a zip.
bool starts_like_zip(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == 'P' && magic[1] == 'K';
}

// The name is first reduced by file_name_from_outside, so the checks judge what will be used and
// not the raw input. The lower-case copy serves the test alone, so "A.ZIP" passes the ending check
// without being renamed by it.
Result<std::string> checked_pack_name(std::string_view file_name) {
    std::string name = file_name_from_outside(file_name);
    if (!is_valid_pack_name(name)) return fail(std::string(invalid_pack_name_error));
    if (!core::to_lower_ascii(name).ends_with(".zip")) return fail("Only .zip files can be downloaded into this folder.");
    return name;
}

Result<http::Url> checked_address(std::string_view url) {
    auto parsed = http::parse_url(url);
    if (!parsed) return fail("Invalid download URL.");
    if (!is_allowed_download_url(*parsed)) return fail("Downloads are only accepted from Modrinth or CurseForge.");
    return parsed;
}

// Follows the redirects itself so that every hop is judged; the 2xx body lands in `target`.
Result<void> fetch_into(const http::HttpClient& client, http::Url url, const fs::path& target,
                        const PackDownloadLimits& limits) {
    const http::DownloadOptions options{.target = target,
                                        .max_bytes = limits.max_bytes,
                                        .hand_back_redirects = true,
                                        .too_large_text = std::string(too_large_text)};
    for (int requests = 0;; ++requests) {
        // Tested before each request: with the limit of 4, requests 0 to 3 go out, and a redirect
        // in the answer to the last one fails here.
        if (requests == max_pack_download_requests) return fail("Too many download redirects.");
        auto download = client.download(http::Request{.url = url.href()}, options);
        if (!download) return fail(transfer_failure(std::move(download.error())));
        const auto& response = download->response;
        if (response.status >= 300 && response.status <= 399) {
            auto next = redirect_target(url, response);
            if (!next) return std::unexpected(next.error());
            url = std::move(*next);
            continue;
        }
        if (response.is_success()) return {};
        return fail(fmt::format("Download failed (HTTP {}).", http::status_text_or_unknown(response.status)));
    }
}

}  // namespace pack_download_detail

using namespace pack_download_detail;

bool is_allowed_download_url(const http::Url& url) {
    if (url.scheme != "https" || !url.host || url.host->kind != http::HostKind::domain) return false;
    const std::string& host = url.host->domain;
    const auto routes = http::endpoints();
    if (std::ranges::find(routes.pack_download_hosts, host) != routes.pack_download_hosts.end()) return true;
    // The dot check keeps a listed domain from matching a longer word that merely ends in it. A
    // domain of 9 characters needs a host of at least 11: one or more characters, the dot at
    // host.size() - 10, then the domain. An empty entry is skipped because every string ends with
    // it.
    return std::ranges::any_of(routes.pack_download_domains, [&](const std::string& domain) {
        return !domain.empty() && host.size() > domain.size() + 1 && host.ends_with(domain) &&
               host[host.size() - domain.size() - 1] == '.';
    });
}

Result<std::string> download_pack_file(const fs::path& folder, std::string_view url, std::string_view file_name,
                                       const PackDownloadLimits& limits) {
    auto name = checked_pack_name(file_name);
    if (!name) return name;
    auto address = checked_address(url);
    if (!address) return std::unexpected(address.error());
    // A client of its own: no redirects followed for us, no launcher User-Agent.
    auto client = http::HttpClient::create(http::ClientSettings{.connect_timeout = limits.connect_timeout,
                                                                .read_timeout = limits.idle_timeout,
                                                                .follow_redirects = std::nullopt,
                                                                .user_agent = {}});
    if (!client) return std::unexpected(client.error());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    auto incoming = create_incoming_file(folder, *name);
    if (!incoming) return std::unexpected(incoming.error());
    IncomingGuard guard(incoming->incoming);
    if (auto fetched = fetch_into(*client, std::move(*address), incoming->incoming, limits); !fetched) {
        return std::unexpected(fetched.error());
    }
    if (!starts_like_zip(incoming->incoming)) return fail(std::string(not_a_zip_text));
    auto placed = move_onto_free_name(incoming->incoming, incoming->destination, *name);
    guard.release();
    if (!placed) return std::unexpected(placed.error());
    // The free name may differ from the requested one, so the answer comes from the path the file
    // took.
    return file_name_text(*placed, *name);
}

}  // namespace ruvo::resource_packs

/*
 * Downloads the server jar and accepts it only when its size and SHA-1 match the given record. A
 * successful answer is judged by the verify callback handed to the client, a redirect by its
 * buffered body, and both use check_jar, so a mismatch reads the same either way. Progress reports
 * pass through DownloadPercent, which thins them out before they reach the caller.
 */
#include "server/process/official_jar.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/digest.hpp"
#include "server/process/official_address.hpp"

namespace ruvo::server {

namespace {

std::string ascii_lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Only the published digest is folded, so a record with "AB12" matches a computed "ab12"; the
// computed one has to arrive in lower case.
Result<void> check_jar(std::uint64_t size, std::string_view digest, const OfficialDownload& jar) {
    if (size != jar.size || digest != ascii_lower(jar.sha1)) return fail(std::string(jar_integrity_text));
    return {};
}

// A redirect answer is not followed: its body stands for the jar and must pass the same checks.
Result<void> keep_redirect_body(const core::http::DownloadResult& result, const OfficialDownload& jar,
                                const std::filesystem::path& target) {
    const auto& body = result.response.body;
    // With a published size of 1000, a body of 1001 bytes is too large, while one of 999 gets past
    // this line and fails the integrity check.
    if (body.size() > jar.size || body.size() > official_jar_limit) return fail(std::string(jar_too_large_text));
    auto digest = core::digest_hex(body, "sha1");
    if (!digest) return fail(std::move(digest.error()));
    if (auto checked = check_jar(body.size(), *digest, jar); !checked) return checked;
    return core::write_file_atomic(target, body);
}

}  // namespace

std::optional<unsigned> DownloadPercent::next(std::uint64_t received) {
    if (size_ == 0) return std::nullopt;
    // Capping at the size keeps the result at 100 or below. For size 1000, 95 bytes give 9 and no
    // report, 250 give 25, and the next report is due at 35.
    const auto percent = static_cast<unsigned>(std::min<std::uint64_t>(received, size_) * 100 / size_);
    if (percent < last_ + 10) return std::nullopt;
    last_ = percent;
    return percent;
}

Result<void> download_official_jar(const core::http::HttpClient& client, const OfficialDownload& jar,
                                   const std::filesystem::path& target,
                                   const std::function<void(std::string)>& progress_line) {
    auto url = check_official_download_url(jar.url);
    if (!url) return fail(std::move(url.error()));
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto percent = std::make_shared<DownloadPercent>(jar.size);
    core::http::DownloadOptions options{
        .target = target,
        .max_bytes = std::min(jar.size, official_jar_limit),
        .digest_algorithm = "sha1",
        .progress =
            [percent, &progress_line](const core::http::Progress& progress) {
                if (auto due = percent->next(progress.received)) progress_line(fmt::format("Downloading server: {}%", *due));
            },
        .on_response = [answered](const core::http::Response&) { answered->store(true); },
        .verify = [&jar](const core::http::DownloadResult& result) { return check_jar(result.size, result.digest, jar); },
        .too_large_text = std::string(jar_too_large_text),
    };
    auto result = client.download(core::http::Request{.url = std::move(*url)}, options);
    if (!result) {
        const auto& error = result.error();
        // The size and integrity texts pass even if no answer was noted; any other error before an
        // answer becomes the connection text.
        if (error == jar_too_large_text || error == jar_integrity_text || answered->load()) return fail(error);
        return fail(std::string(jar_unreachable_text));
    }
    const int status = result->response.status;
    if (status >= 400 && status <= 599) return result->response.error_for_status();
    if (!result->response.is_success()) return keep_redirect_body(*result, jar, target);
    return {};
}

}  // namespace ruvo::server

#include "versions/files/download_attempt.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/http/status.hpp"
#include "core/http/user_agent.hpp"

namespace ruvo::versions {

namespace download_attempt_detail {

using namespace std::chrono_literals;

constexpr auto request_time_limit = std::chrono::milliseconds(600s);

// An empty SHA-1 is no digest; without one the body is not hashed at all.
bool has_expected_sha1(const DownloadItem& item) { return item.sha1 && !item.sha1->empty(); }

// The old destination goes before the rename instead of by it: ext4 writes a file that replaces
// another by rename out to disk at once (about half a second per GB), and a later removal of
// that file is slower too.
Result<void> remove_old_destination(const std::filesystem::path& dest) {
    if (::unlink(dest.c_str()) != 0 && errno != ENOENT) return os_error();
    return {};
}

// The checks of a complete body, in their order, then the removal of the old destination; what
// the attempt learnt on the way is kept for telling its failures apart.
struct AttemptChecks {
    const DownloadItem& item;
    const launch::LaunchStop& stop;
    bool body_started = false;
    bool rejected = false;
    bool verified = false;
    std::optional<std::uint64_t> declared;

    Result<void> verify(const core::http::DownloadResult& result) {
        auto outcome = first_fault(result);
        if (outcome) outcome = remove_old_destination(item.path);
        rejected = !outcome;
        verified = outcome.has_value();
        return outcome;
    }

    Result<void> first_fault(const core::http::DownloadResult& result) const {
        if (result.size == 0 || (declared && *declared != result.size)) return fail(std::string(incomplete_download_text));
        if (item.size > 0 && item.size != result.size) {
            return fail(fmt::format("Downloaded file has {} bytes where {} were declared", result.size, item.size));
        }
        if (has_expected_sha1(item) && !core::digest_matches(result.digest, *item.sha1)) {
            return fail(std::string(sha1_mismatch_text));
        }
        return launch::check_launch_cancelled(stop);
    }
};

}  // namespace download_attempt_detail

Result<void> run_download_attempt(const core::http::HttpClient& client, const DownloadItem& item,
                                  const std::filesystem::path& temporary, const launch::LaunchStop& stop,
                                  std::stop_token abort) {
    namespace detail = download_attempt_detail;
    detail::AttemptChecks checks{.item = item, .stop = stop};
    core::http::Request request{.url = item.url};
    request.headers.set("User-Agent", core::http::public_user_agent());
    const core::http::DownloadOptions options{
        .target = item.path,
        .digest_algorithm = detail::has_expected_sha1(item) ? "sha1" : "",
        .cancel = stop.token(),
        .cancel_also = std::move(abort),
        .time_limit = detail::request_time_limit,
        .temporary = temporary,
        .on_response =
            [&checks](const core::http::Response& response) {
                checks.body_started = true;
                checks.declared = response.content_length();
            },
        .verify = [&checks](const core::http::DownloadResult& result) { return checks.verify(result); },
        // Handed to the system without an fsync, like any plain write: syncing cost more than
        // the whole transfer of a large file.
        .sync_to_disk = false,
    };
    if (auto created = core::http::create_download_temporary(temporary); !created) return created;
    auto result = client.download(request, options);
    if (auto open = launch::check_launch_cancelled(stop); !open) return open;
    if (!result) {
        // A check's own text, or the system's text of a failed replacement.
        if (checks.rejected || checks.verified) return fail(result.error());
        if (!checks.body_started) return fail(fmt::format("Network error: {}", result.error()));
        return fail(fmt::format("Download interrupted: {}", result.error()));
    }
    if (!result->response.is_success()) return fail(core::http::status_for_url_text(result->response.status, item.url));
    return {};
}

}  // namespace ruvo::versions

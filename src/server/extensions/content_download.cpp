/*
 * Fetches one address into a newly created file and digests the bytes as they arrive.
 * download_content_file checks the address, creates the file and sets up the digests, then calls
 * get_into once for each hop, passing the same Sink each time. The client's body callback feeds
 * Sink, which gathers the pieces into blocks, writes each block and hands it to the digests. When
 * a hop names no further address, the last partial block must be handed over before the digests
 * are finished.
 */
#include "server/extensions/content_download.hpp"

#include <fcntl.h>

#include <memory>
#include <optional>
#include <utility>
#include <stop_token>

#include "core/digest.hpp"
#include "platform/unique_fd.hpp"
#include "server/extensions/content_files.hpp"
#include "server/extensions/modrinth_requests.hpp"
#include "server/extensions/streaming_digest.hpp"
#include "server/software/provider_client.hpp"

namespace ruvo::server {

namespace {

constexpr std::size_t digest_block_bytes = 1 << 20;

// Where the pieces go: the file and the digests.
struct Sink {
    platform::UniqueFd fd;
    std::optional<StreamingDigest> checksum;
    std::optional<StreamingDigest> sha256;
    std::uint64_t size = 0;

    // Bytes that arrived but are neither written nor digested yet, so size can run ahead of the
    // file until the last hand_over.
    std::string pending;  // written and digested a block at a time: one hand-over per MiB

    Result<void> take(std::string_view piece) {
        pending.append(piece);
        size += piece.size();
        // The whole buffer goes, not an exact MiB: 1,048,000 pending bytes and a piece of 16,384
        // make 1,064,384, which passes 1,048,576 and is handed over as one block.
        if (pending.size() >= digest_block_bytes) return hand_over();
        return {};
    }

    Result<void> hand_over() {
        if (pending.empty()) return {};
        // Written before digesting, so a full disk or other write error ends the transfer without
        // counting bytes the file lacks.
        if (auto written = write_all(fd.get(), pending); !written) return written;
        // Moved into shared, constant storage so that both digests can refer to one block without
        // a copy each; pending is left empty for the next pieces.
        auto block = std::make_shared<const std::string>(std::exchange(pending, std::string()));
        if (checksum) checksum->update(block);
        // No test here, unlike checksum: sha256 must be set before the first piece arrives, which
        // download_content_file does before any GET.
        sha256->update(std::move(block));
        pending.reserve(digest_block_bytes);
        return {};
    }
};

// One GET of `url`: a 2xx body goes into the sink; a redirect, when one may be followed, gives
// the checked address it leads to.
struct Hop {
    std::optional<core::http::HttpUrl> next;
};

Result<Hop> get_into(const core::http::HttpClient& client, const core::http::HttpUrl& url,
                     const std::vector<std::string>& hosts, std::uint64_t limit, Sink& sink, bool may_redirect) {
    // Keeps the sink's own error text, which would otherwise give way to the general download
    // texts below.
    std::optional<std::string> sink_error;
    std::optional<core::http::Response> head;
    std::stop_source stop_reading;
    core::http::TransferOptions options;
    options.max_bytes = limit;
    options.too_large_text = std::string(software::download_too_large_text);
    options.hand_back_redirects = true;
    options.cancel = stop_reading.get_token();
    options.on_head = [&](const core::http::Response& response) {
        head = response;
        // The body of any answer but a 2xx is never used: stop before it streams in.
        if (!response.is_success()) stop_reading.request_stop();
    };
    options.body_sink = [&](std::string_view piece) -> Result<void> {
        auto taken = sink.take(piece);
        if (!taken) sink_error = taken.error();
        return taken;
    };
    // Stopping the read makes send fail as well, so the result is judged in a fixed order:
    // redirect, error status, sink error, and only then the client's own error.
    auto response = client.send(core::http::Request{.url = url.href}, options);
    if (head && may_redirect && head->status >= 300 && head->status <= 399) {
        auto next = software::redirect_target(*head, url, hosts);
        if (!next) return fail(std::move(next.error()));
        return Hop{.next = std::move(*next)};
    }
    if (head && !head->is_success()) return fail(with_status_phrase(software::provider_status_error(head->status)));
    if (sink_error) return fail(std::move(*sink_error));
    if (!response) {
        if (response.error() == software::download_too_large_text) return fail(std::move(response.error()));
        // A head that arrived means the provider answered and the body broke off; no head means it
        // was never reached.
        return fail(std::string(head ? software::download_interrupted_text : software::provider_unreachable_text));
    }
    return Hop{};
}

}  // namespace

Result<StreamedFile> download_content_file(const core::http::HttpClient& client, std::string_view address,
                                           const std::vector<std::string>& hosts, std::uint64_t limit,
                                           const std::filesystem::path& target, std::string_view checksum_algorithm,
                                           unsigned max_redirects) {
    auto url = software::check_provider_url(address, hosts);
    if (!url) return fail(std::move(url.error()));
    auto sha256 = core::Digest::create("sha256");
    if (!sha256) return fail(std::move(sha256.error()));
    Sink sink;
    // O_EXCL makes an existing file an error instead of overwriting it. A later failure closes the
    // descriptor but leaves the file, so the caller removes it, as a staging folder does.
    sink.fd = platform::UniqueFd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!sink.fd) return os_error();
    sink.sha256.emplace(std::move(*sha256));
    if (!checksum_algorithm.empty()) {
        auto checksum = core::Digest::create(checksum_algorithm);
        if (!checksum) return fail(std::move(checksum.error()));
        sink.checksum.emplace(std::move(*checksum));
    }
    for (unsigned redirects = 0;; ++redirects) {
        auto hop = get_into(client, *url, hosts, limit, sink, max_redirects > 0);
        if (!hop) return fail(std::move(hop.error()));
        if (!hop->next) break;
        // With max_redirects 3, the GETs at counts 0, 1 and 2 may each lead on; a redirect from
        // the fourth GET, at count 3, fails.
        if (redirects == max_redirects) return fail(std::string(software::too_many_redirects_text));
        url = std::move(*hop->next);
    }
    // Up to one byte less than a MiB can still be pending; without this the file and both digests
    // would miss the tail.
    if (auto last = sink.hand_over(); !last) return fail(std::move(last.error()));
    StreamedFile streamed{.size = sink.size, .checksum = {}, .sha256 = sink.sha256->finish_hex()};
    if (sink.checksum) streamed.checksum = sink.checksum->finish_hex();
    return streamed;
}

}  // namespace ruvo::server

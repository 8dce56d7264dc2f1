#pragma once
// The launcher's HTTP client over libcurl: http and https only, a connection pool shared by all
// copies of a client and safe from every thread, time-outs, a redirect policy, and streaming of
// large bodies to files with a size cap, a digest, progress and cancellation.
//
// Response bodies arrive exactly as the server sends them: no Accept-Encoding is asked for and
// no Content-Encoding is undone. Any status is a response; `Response::error_for_status` turns
// the unwanted ones into errors.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/http/message.hpp"
#include "core/result.hpp"

namespace ruvo::core::http {

struct ClientSettings {
    // None: libcurl's own limit (300 s) for connecting.
    std::optional<std::chrono::milliseconds> connect_timeout;
    // The longest wait for the next piece of the response once connected.
    std::optional<std::chrono::milliseconds> read_timeout;
    // From the start of the request to the end of the response body, redirects included.
    std::optional<std::chrono::milliseconds> overall_timeout;
    // Idle connections kept per origin for reuse.
    std::size_t max_idle_per_host = 16;
    bool tcp_nodelay = true;
    // Connect straight to the host whatever http_proxy and the like say (a router on the
    // local network is never behind the user's proxy).
    bool ignore_proxy = false;
    // libcurl's receive buffer; none keeps its 16 KiB. A long stream passed on piece by piece
    // costs a hand-over per piece, so larger pieces keep up with the sender.
    std::optional<long> receive_buffer_bytes;
    // At most this many redirects in a row are followed; one more is an error. None: every
    // redirect response is handed back as it is.
    std::optional<int> follow_redirects = 10;
    // Sent when the request sets no User-Agent of its own; empty sends none.
    std::string user_agent;

    bool operator==(const ClientSettings&) const = default;
};

struct Progress {
    std::uint64_t received = 0;            // body bytes of the current response
    std::optional<std::uint64_t> total;    // its Content-Length, when the server gave one
};
// Called on the transferring thread after each piece of body; it must not throw.
using ProgressFn = std::function<void(const Progress&)>;

// Called on the transferring thread when a 2xx response's status and headers have arrived,
// before its body; it must not throw.
using ResponseStartFn = std::function<void(const Response&)>;

// Asked before a redirect is followed, with the absolute address it leads to; an error ends the
// request with that text.
// Called on the transferring thread with each piece of a 2xx body.
using BodySinkFn = std::function<Result<void>(std::string_view piece)>;
using RedirectCheckFn = std::function<Result<void>(const std::string& next_url)>;

struct TransferOptions {
    // A response body longer than this is an error (checked against Content-Length first).
    std::optional<std::uint64_t> max_bytes;
    ProgressFn progress;
    std::stop_token cancel;
    // A limit of this request alone, from its start to the end of the body, redirects included;
    // the shorter of it and the client's overall time-out applies.
    std::optional<std::chrono::milliseconds> time_limit;
    RedirectCheckFn check_redirect;
    // Hands every redirect back whatever the client's settings say, for a caller that judges
    // each Location itself.
    bool hand_back_redirects = false;
    // What a body over max_bytes reads as; empty: the client's own text.
    std::string too_large_text;
    // Told when a response's status and headers have arrived (of every hop), before its body:
    // lets a caller tell a request that got no answer from a body that broke off.
    ResponseStartFn on_head;
    // Gets a 2xx body piece by piece as it arrives instead of the response keeping it; an error
    // ends the request with its text. The read time-out starts again when it returns, so a
    // sink that sleeps (a rate cap) is not taken for a silent server.
    BodySinkFn body_sink;
    // This request's own longest wait for the next piece, in place of the client's.
    std::optional<std::chrono::milliseconds> read_timeout;
    // What that time-out reads as; empty: the client's own text.
    std::string read_timeout_text;
};

// True for the error of a request whose body passed `max_bytes`, announced or received.
bool is_body_too_large_error(std::string_view error);

struct DownloadResult;
// Looks at a complete body before it takes the target's place; an error is returned unchanged
// and the file removed.
using VerifyFn = std::function<Result<void>(const DownloadResult&)>;

struct DownloadOptions {
    std::filesystem::path target;
    std::optional<std::uint64_t> max_bytes;
    // "sha1", "sha256" or "sha512" to digest the body while it streams; empty for none.
    std::string digest_algorithm;
    // When set, a body whose digest differs is refused ("Download failed its checksum
    // verification."); needs `digest_algorithm`.
    std::string expected_digest;
    ProgressFn progress;
    std::stop_token cancel;
    // A second token that stops the download as well, for a caller with a stop of its own
    // beside the one it was handed (joining tokens by stop callbacks is prone to hang).
    std::stop_token cancel_also;
    // As for TransferOptions.
    std::optional<std::chrono::milliseconds> time_limit;
    // Where the body waits until it takes the target's place. Empty: a name of the client's own
    // beside the target. A file already there is emptied; a link there is refused.
    std::filesystem::path temporary;
    ResponseStartFn on_response;
    VerifyFn verify;
    // As for TransferOptions.
    bool hand_back_redirects = false;
    std::string too_large_text;
    // Flush the file to disk (fsync) before it takes the target's place. Off: the system writes
    // it back when it likes, as after any plain write.
    bool sync_to_disk = true;
};

struct DownloadResult {
    // Status and headers; for a 2xx status the body is in the file, otherwise here.
    Response response;
    std::uint64_t size = 0;   // bytes written to the file
    std::string digest;       // lower-case hex, when an algorithm was asked for
};

// Creates a download's chosen temporary ahead of the request (emptied when a file is there, a
// link refused), so that a folder that refuses it fails with the system's text before any
// request is made.
Result<void> create_download_temporary(const std::filesystem::path& temporary);

class HttpClient {
public:
    // Never fails; requests report what goes wrong.
    explicit HttpClient(ClientSettings settings = {});
    // Checks that the HTTP library could start.
    static Result<HttpClient> create(ClientSettings settings);

    const ClientSettings& settings() const;

    Result<Response> send(const Request& request, const TransferOptions& options = {}) const;
    Result<Response> get(std::string url) const { return send(Request{.url = std::move(url)}); }

    // Streams a 2xx body into `options.target` through a temporary file beside it, which takes
    // the target's place only when the whole body arrived (and matched its digest). On any
    // failure the target is left as it was and nothing else remains. Other statuses write no
    // file.
    Result<DownloadResult> download(const Request& request, const DownloadOptions& options) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;  // copies share the connection pool
};

}  // namespace ruvo::core::http

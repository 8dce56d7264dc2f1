#include "media/video_proxy.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <new>
#include <mutex>
#include <stop_token>
#include <thread>

#include <sys/mman.h>

#include <fmt/format.h>

#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"
#include "media/default_videos.hpp"
#include "media/video_manifest.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;
namespace server = core::http_server;

namespace {

// What the upstream may run ahead of a slow player before its reads wait: a few of the client's
// 512 KiB reads, so that neither side waits for the other's every step.
constexpr std::size_t ring_bytes = 2 * 1024 * 1024;
// The most one write hands to the player's socket.
constexpr std::size_t max_write_bytes = 1024 * 1024;

// The bytes between the upstream and the player: mapped once per request and given back whole
// when it ends, so that a long stream neither allocates per piece nor leaves freed pieces in the
// allocator's pools.
class Ring {
public:
    Ring() {
        void* mapped = ::mmap(nullptr, ring_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        bytes_ = static_cast<char*>(mapped);
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;
    ~Ring() { ::munmap(bytes_, ring_bytes); }

    std::size_t filled() const { return filled_; }
    std::size_t room() const { return ring_bytes - filled_; }
    // Copies as much of `piece` as fits in one run of free bytes; the count taken.
    std::size_t put(std::string_view piece) {
        const std::size_t end = (start_ + filled_) % ring_bytes;
        const std::size_t run = std::min({piece.size(), room(), ring_bytes - end});
        std::memcpy(bytes_ + end, piece.data(), run);
        filled_ += run;
        return run;
    }
    // The next run of filled bytes, at most `limit`. It stays valid until dropped, and put()
    // never writes into it.
    std::string_view front(std::size_t limit) const {
        return {bytes_ + start_, std::min({filled_, ring_bytes - start_, limit})};
    }
    void drop(std::size_t count) {
        start_ = (start_ + count) % ring_bytes;
        filled_ -= count;
    }

private:
    char* bytes_ = nullptr;
    std::size_t start_ = 0;
    std::size_t filled_ = 0;
};

// One upstream request on a thread of its own, its body handed over through the ring: the
// client's thread fills it, the player's writes drain it.
class Upstream {
public:
    void run(const core::http::HttpClient& client, core::http::Request request) {
        core::http::TransferOptions options;
        options.cancel = cancel_.get_token();
        options.on_head = [this](const core::http::Response& head) {
            const std::lock_guard lock(mutex_);
            head_ = head;
        };
        options.body_sink = [this](std::string_view piece) { return take(piece); };
        auto sent = client.send(request, options);
        const std::lock_guard lock(mutex_);
        result_ = std::move(sent);
        changed_.notify_all();
    }

    // Waits until the body begins or the request has ended.
    void wait_for_answer() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return body_started_ || result_.has_value(); });
    }
    bool body_started() const {
        const std::lock_guard lock(mutex_);
        return body_started_;
    }
    core::http::Response head() const {
        const std::lock_guard lock(mutex_);
        return head_;
    }
    Result<core::http::Response> result() const {
        const std::lock_guard lock(mutex_);
        return *result_;
    }

    // Hands the body on until it ends, the upstream breaks off or the player leaves. The write
    // runs outside the lock, straight from the ring. A body that broke off is marked failed, so
    // a chunked answer never ends as if it were whole.
    void pump(server::BodyWriter& writer) {
        for (;;) {
            std::string_view run;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return ring_.filled() > 0 || result_.has_value(); });
                if (ring_.filled() == 0) {
                    if (!*result_) writer.fail();
                    return;
                }
                run = ring_.front(max_write_bytes);
            }
            if (!writer.write(run)) {
                abandon();
                return;
            }
            const std::lock_guard lock(mutex_);
            ring_.drop(run.size());
            changed_.notify_all();
        }
    }

    void abandon() {
        cancel_.request_stop();
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }

private:
    Result<void> take(std::string_view piece) {
        std::unique_lock lock(mutex_);
        while (!piece.empty()) {
            changed_.wait(lock, [this] { return ring_.room() > 0 || abandoned_; });
            if (abandoned_) return fail("The player went away.");
            piece.remove_prefix(ring_.put(piece));
            body_started_ = true;
            changed_.notify_all();
        }
        return {};
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::stop_source cancel_;
    core::http::Response head_;
    Ring ring_;
    bool body_started_ = false;
    bool abandoned_ = false;
    std::optional<Result<core::http::Response>> result_;
};

// Ends the upstream request when the answer is dropped before its body was pumped.
struct AbandonOnDrop {
    std::shared_ptr<Upstream> upstream;
    ~AbandonOnDrop() { upstream->abandon(); }
};

void pass_headers(const core::http::Headers& from, server::Response& to) {
    for (const char* name : {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges", "Cache-Control"}) {
        if (auto value = from.get(name)) to.headers.add(name, *value);
    }
    if (!from.contains("Accept-Ranges")) to.headers.add("Accept-Ranges", "bytes");
}

std::string requested_name(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string decoded = core::percent_decode(last);
    return core::is_valid_utf8(decoded) ? decoded : std::string(last);
}

server::Response forward(const server::Request& request, const std::string& url, const core::http::HttpClient& client) {
    core::http::Request upstream_request{.method = request.method, .url = url};
    if (auto range = request.headers.get("Range")) upstream_request.headers.set("Range", *range);

    auto upstream = std::make_shared<Upstream>();
    std::thread([upstream, client, upstream_request]() mutable { upstream->run(client, std::move(upstream_request)); })
        .detach();
    upstream->wait_for_answer();

    if (!upstream->body_started()) {
        auto ended = upstream->result();
        if (!ended) return server::text_response(502, ended.error());
        server::Response answer{.status = ended->status};
        pass_headers(ended->headers, answer);
        if (request.method != "HEAD") answer.body = std::move(ended->body);
        return answer;
    }
    server::Response answer{.status = upstream->head().status};
    pass_headers(upstream->head().headers, answer);
    const std::shared_ptr<AbandonOnDrop> guard(new AbandonOnDrop{upstream});
    answer.stream = [guard](server::BodyWriter& writer) { guard->upstream->pump(writer); };
    // A body that breaks off must end its connection, or the player would wait for the rest.
    answer.close = true;
    return answer;
}

}  // namespace

const core::http::HttpClient& video_proxy_http_client() {
    static const core::http::HttpClient client = [] {
        const core::http::ClientSettings settings{.connect_timeout = std::chrono::seconds(8),
                                                  .read_timeout = std::chrono::seconds(12),
                                                  .overall_timeout = std::chrono::seconds(21'600),
                                                  .receive_buffer_bytes = 512 * 1024};
        auto made = core::http::HttpClient::create(settings);
        return made ? *made : core::http::HttpClient();
    }();
    return client;
}

server::Response video_proxy_cors(server::Response response) {
    response.headers.set("Access-Control-Allow-Origin", "*");
    response.headers.set("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
    response.headers.set("Access-Control-Allow-Headers", "range");
    response.headers.set("Access-Control-Expose-Headers", "content-length, content-range, accept-ranges, content-type");
    return response;
}

server::Response proxy_remote_video(const server::Request& request, const fs::path& launcher_data_dir,
                                    const core::http::HttpClient& client) {
    if (request.method == "OPTIONS") return video_proxy_cors(server::empty_response(204));
    if (request.method != "GET" && request.method != "HEAD") return video_proxy_cors(server::empty_response(405));
    auto url = remote_video_url(launcher_data_dir, requested_name(request.path));
    if (!url) return video_proxy_cors(server::text_response(404, url.error()));
    return video_proxy_cors(forward(request, *url, client));
}

// Only requests that name the proxy itself: a page that rebinds its own name to 127.0.0.1 sends
// that name, and would otherwise use the proxy to fetch from the video service.
bool names_the_proxy(const core::http::Headers& headers, std::uint16_t port) {
    const auto host = headers.get("Host");
    if (!host) return false;
    std::string seen = core::to_lower_ascii(*host);
    if (const auto colon = seen.rfind(':'); colon != std::string::npos) {
        if (seen.substr(colon + 1) != std::to_string(port)) return false;
        seen.resize(colon);
    }
    return seen == "127.0.0.1" || seen == "localhost";
}

Result<std::unique_ptr<VideoProxy>> VideoProxy::start(DataDirFn data_dir, const core::http::HttpClient& client) {
    auto bound = server::Server::bind("127.0.0.1", 0);
    if (!bound) return fail(bound.error());
    server::Router router;
    router.layer([port = (*bound)->local_port()](server::Request& request, const server::Handler& next) {
        if (!names_the_proxy(request.headers, port)) return video_proxy_cors(server::text_response(403, "Forbidden"));
        return next(request);
    });
    router.route(
        {}, "/v/:filename",
        [data_dir = std::move(data_dir), client](server::Request& request) {
            return proxy_remote_video(request, data_dir(), client);
        },
        {.blocking = true});
    (*bound)->serve(std::move(router));
    return std::unique_ptr<VideoProxy>(new VideoProxy(std::move(*bound)));
}

std::string video_proxy_address(std::uint16_t port, std::string_view name) {
    return fmt::format("http://127.0.0.1:{}/v/{}", port, core::percent_encode(name));
}

std::optional<std::uint16_t> video_proxy_port(const DataDirFn& data_dir) {
    static const std::optional<std::uint16_t> port = [&]() -> std::optional<std::uint16_t> {
        Result<std::unique_ptr<VideoProxy>> proxy = fail("not started");
        try {
            proxy = VideoProxy::start(data_dir);
        } catch (const std::exception&) {
            // The server's own set-up (its event descriptors, say) failed: no proxy either.
        }
        if (!proxy) return std::nullopt;
        (*proxy)->detach();
        const std::uint16_t bound_port = (*proxy)->port();
        static_cast<void>(proxy->release());  // serves until the process ends
        return bound_port;
    }();
    return port;
}

std::string video_proxy_url(const DataDirFn& data_dir, std::string_view name) {
    if (const auto port = video_proxy_port(data_dir)) return video_proxy_address(*port, name);
    return remote_video_url(data_dir(), name).value_or(std::string());
}

Result<DefaultVideoSource> resolve_default_video_src(const PlaybackContext& context, std::string_view filename,
                                                     std::optional<bool> prepare_proxy,
                                                     const std::function<std::string(std::string_view)>& proxy_url) {
    const bool prepare = prepare_proxy.value_or(true);
    const std::string name(core::trim_white_space(filename));
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return fail("Invalid video filename");
    if (!is_default_video_name(name)) return fail("Unsupported video type");
    const fs::path& data = context.launcher_data_dir;
    if (is_video_deleted(default_videos_dir(data), name)) return fail("Video removed: " + name);

    const auto from_playback = [&](const fs::path& file) {
        const PlaybackVideoSource played = resolve_local_video_playback(context, file, prepare);
        if (!played.src.empty()) static_cast<void>(context.app.allow_asset_path(played.src, false));
        if (played.is_hls) static_cast<void>(context.app.allow_asset_path(fs::path(played.src).parent_path(), true));
        if (played.poster) static_cast<void>(context.app.allow_asset_path(*played.poster, false));
        return DefaultVideoSource{played.src, true, true, played.proxy_pending, played.poster, played.is_hls};
    };
    if (auto local = complete_local_video(data, name)) return from_playback(*local);
    if (auto copy = find_resource_video(context.app, name)) {
        if (core::to_lower_ascii(name) != "default.mp4") return from_playback(*copy);
        if (auto allowed = context.app.allow_asset_path(*copy, false); !allowed) return fail(allowed.error());
        return DefaultVideoSource{core::decode_utf8_lossy(copy->native()), true, true, false, std::nullopt, false};
    }
    if (!default_video_needs_download(context.app, data, name)) return fail("Video not available: " + name);
    return DefaultVideoSource{proxy_url(name), false, false, true, std::nullopt, false};
}

}  // namespace ruvo::media

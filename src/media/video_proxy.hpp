#pragma once
// The local video proxy: a loopback HTTP server that streams default videos from the video
// service before they are downloaded, byte ranges passed through so that the player can seek;
// and what the pages play for a default video.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "core/http_server.hpp"
#include "core/json/json.hpp"
#include "media/video_playback.hpp"

namespace ruvo::media {

struct DefaultVideoSource {
    std::string src;
    bool is_local = false;
    bool is_complete = false;
    bool proxy_pending = false;
    std::optional<std::string> poster;  // left out when none
    bool is_hls = false;
    bool operator==(const DefaultVideoSource&) const = default;
};

constexpr auto json_fields(json::For<DefaultVideoSource>) {
    using json::field;
    using S = DefaultVideoSource;
    return json::record<S>("DefaultVideoSource", field("src", &S::src), field("is_local", &S::is_local),
                           field("is_complete", &S::is_complete), field("proxy_pending", &S::proxy_pending),
                           field("poster", &S::poster).omit_if_none(), field("is_hls", &S::is_hls));
}

// The launcher data folder as it is now: the active game instance can change while the proxy runs.
using DataDirFn = std::function<std::filesystem::path()>;

// The upstream client: 8 s to connect, 12 s for each wait for data, 6 hours in all.
const core::http::HttpClient& video_proxy_http_client();

// Sets the four cross-origin headers on an answer of the proxy.
core::http_server::Response video_proxy_cors(core::http_server::Response response);

// One request of the "/v/:filename" route, answered from the service through `client`.
core::http_server::Response proxy_remote_video(const core::http_server::Request& request,
                                               const std::filesystem::path& launcher_data_dir,
                                               const core::http::HttpClient& client);

// A running proxy on 127.0.0.1 at a port the system chose.
class VideoProxy {
public:
    static Result<std::unique_ptr<VideoProxy>> start(DataDirFn data_dir,
                                                     const core::http::HttpClient& client = video_proxy_http_client());
    std::uint16_t port() const { return server_->local_port(); }
    // Serves on until the process ends.
    void detach() { server_->detach(); }

private:
    explicit VideoProxy(std::unique_ptr<core::http_server::Server> server) : server_(std::move(server)) {}
    std::unique_ptr<core::http_server::Server> server_;
};

// "http://127.0.0.1:{port}/v/{percent-encoded name}".
std::string video_proxy_address(std::uint16_t port, std::string_view name);

// The process's proxy (VIDEO_PROXY_PORT): started by the first call, once; none when it could
// not start.
std::optional<std::uint16_t> video_proxy_port(const DataDirFn& data_dir);

// The proxy address of a name; the service's own address when the proxy could not start, and
// empty text when the service refuses the name too.
std::string video_proxy_url(const DataDirFn& data_dir, std::string_view name);

// What the pages play for a default video: its local file (or a proxy of it), else the proxy
// address. `proxy_port` names the proxy to hand out (tests pass their own).
Result<DefaultVideoSource> resolve_default_video_src(const PlaybackContext& context, std::string_view filename,
                                                     std::optional<bool> prepare_proxy,
                                                     const std::function<std::string(std::string_view)>& proxy_url);

}  // namespace ruvo::media

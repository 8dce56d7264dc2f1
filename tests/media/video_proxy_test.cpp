// The local video proxy between real clients (curl, ffprobe) and a loopback fake of the video
// service that answers byte ranges.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "clip_fixtures.hpp"
#include "core/text/utf8.hpp"
#include "media/default_videos.hpp"
#include "media/playback_cache.hpp"
#include "media/video_proxy.hpp"
#include "platform/process_output.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;

// "bytes=100-" or "bytes=100-199" of a body of `size` bytes; nothing for other forms.
std::optional<std::pair<std::size_t, std::size_t>> byte_range(std::string_view header, std::size_t size) {
    // The prefix test is case-sensitive, and a header without it makes served_file answer the
    // whole body with status 200.
    if (!header.starts_with("bytes=")) return std::nullopt;
    header.remove_prefix(6);
    const auto dash = header.find('-');
    // The end starts at the final byte, so "bytes=100-" of a 300,000-byte body keeps 299,999
    // because no digits follow the dash to overwrite it.
    std::size_t first = 0, last = size - 1;
    std::from_chars(header.data(), header.data() + dash, first);
    if (dash + 1 < header.size()) std::from_chars(header.data() + dash + 1, header.data() + header.size(), last);
    // An end past the body is pulled back to the last byte: "bytes=100-999999" of 300,000 bytes
    // becomes 100 to 299,999.
    return std::pair{first, std::min(last, size - 1)};
}

// A file of the service that answers ranges as a web server does, without Accept-Ranges.
test::FakeHandler served_file(std::string body, std::string type) {
    // The handler runs long after this call has returned, so it owns both strings, and each answer
    // gets its own copy of the body.
    return [body = std::move(body), type = std::move(type)](const test::RecordedRequest& request) {
        test::FakeResponse answer{.status = 200, .headers = {{"Content-Type", type}}, .body = body};
        if (auto range = request.headers.get("Range")) {
            if (auto bytes = byte_range(*range, body.size())) {
                answer.status = 206;
                // Both ends of a range are inclusive, hence the extra one: 100-199 is 100 bytes.
                answer.body = body.substr(bytes->first, bytes->second - bytes->first + 1);
                answer.headers.add("Content-Range",
                                   fmt::format("bytes {}-{}/{}", bytes->first, bytes->second, body.size()));
            }
        }
        return answer;
    };
}

// What one curl run left behind. A code of -1 means that curl did not run or gave no exit code,
// and a status of 0 means that no status line arrived.
struct CurlResult {
    int code = -1;
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

// Runs a proxy whose backend is the fake service. Members are built in the order written and
// destroyed in reverse, so the service exists before the endpoints that read its origin, and the
// proxy goes before the client it was started with. The temp directory belongs to the base class
// and outlives them all.
class VideoProxyTest : public test::TempDirTest {
protected:
    void SetUp() override {
        // The data directory is handed over as a callable. It captures the fixture, whose temp
        // directory is still there when the proxy is destroyed.
        auto started = VideoProxy::start([this] { return temp.path(); }, client);
        ASSERT_TRUE(started) << started.error();
        proxy = std::move(*started);
    }

    // Takes the name already percent-encoded, so a test decides the exact characters of the
    // request path, including sequences such as %FF that do not decode to text.
    std::string address(std::string_view encoded_name) const {
        return fmt::format("http://127.0.0.1:{}/v/{}", proxy->port(), encoded_name);
    }
    void serve(const std::string& name, std::string body, std::string type = "video/mp4") {
        // Routes are registered under the encoded path that the proxy sends, so a clip named "my
        // clip.mp4" has to be served as "my%20clip.mp4". HEAD needs a route of its own besides
        // GET.
        for (const char* method : {"GET", "HEAD"}) service.route(method, "/backend/videos/" + name, served_file(body, type));
    }
    // Runs curl to its end, with the head and the body written to separate files so that a binary
    // body never mixes with the header lines. The caller's arguments come last and must include
    // the address.
    CurlResult curl(std::vector<std::string> args) const {
        const fs::path headers = temp / "headers.txt";
        const fs::path body = temp / "body.bin";
        platform::Command command{.program = "curl"};
        command.args = {"-s", "-D", headers.string(), "-o", body.string()};
        command.args.insert(command.args.end(), args.begin(), args.end());
        auto run = platform::run_to_completion(std::move(command));
        // ASSERT macros need a function that returns void, so a failed start is recorded here and
        // the untouched result is returned below.
        EXPECT_TRUE(run) << (run ? "" : run.error());
        CurlResult result;
        if (!run) return result;
        result.code = run->status.code().value_or(-1);
        // A run that got no answer may leave no file, which counts as an empty head, and the same
        // goes for the body.
        const std::string head = fs::exists(headers) ? test::TempDir::read(headers) : "";
        std::istringstream lines(head);
        for (std::string line; std::getline(lines, line);) {
            // Header lines end in a carriage return and a newline, and getline removes only the
            // newline.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.starts_with("HTTP/")) {
                // From "HTTP/1.1 206 Partial Content" the text after the first space is read, and
                // stoi stops at the next space, giving 206. If several heads arrive, the last
                // status wins.
                result.status = std::stoi(line.substr(line.find(' ') + 1));
            } else if (const auto colon = line.find(':'); colon != std::string::npos) {
                // Lower-cased names let the tests look headers up in one spelling, whatever case
                // the proxy sends.
                result.headers[core::to_lower_ascii(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
        }
        result.body = fs::exists(body) ? test::TempDir::read(body) : "";
        // Several tests run curl more than once, so both files are removed, or a run that writes
        // nothing would be credited with the previous answer.
        fs::remove(headers);
        fs::remove(body);
        return result;
    }
    static void expect_cors(const CurlResult& result) {
        // A missing header makes at() throw, which fails the test instead of comparing against an
        // empty string.
        EXPECT_EQ(result.headers.at("access-control-allow-origin"), "*");
        EXPECT_EQ(result.headers.at("access-control-allow-methods"), "GET, HEAD, OPTIONS");
        EXPECT_EQ(result.headers.at("access-control-allow-headers"), "range");
        EXPECT_EQ(result.headers.at("access-control-expose-headers"),
                  "content-length, content-range, accept-ranges, content-type");
    }
    std::vector<test::RecordedRequest> upstream_requests() const { return service.requests(); }

    test::FakeHttpServer service;
    // Points the video backend at the fake for the life of the fixture. It reads the service's
    // origin, so it has to stay below the service.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& record) { record.maker_backend = service.origin(); }};
    core::http::HttpClient client{{.connect_timeout = std::chrono::seconds(8), .read_timeout = std::chrono::seconds(12)}};
    std::unique_ptr<VideoProxy> proxy;
    // The byte pattern repeats every 251 bytes, a prime, so a piece that is lost, doubled or moved
    // by a round buffer size shows up. A shift of 4096 bytes, for instance, is 80 places off in
    // the pattern.
    const std::string video = [] {
        std::string bytes(300'000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
        return bytes;
    }();
};

TEST_F(VideoProxyTest, ARangeIsPassedThroughWithItsHeadersAndTheCrossOriginOnes) {
    serve("my%20clip.mp4", video);
    const auto got = curl({"-r", "100-", address("my%20clip.mp4")});
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.status, 206);
    EXPECT_EQ(got.headers.at("content-range"), "bytes 100-299999/300000");
    // 300,000 bytes less the 100 skipped.
    EXPECT_EQ(got.headers.at("content-length"), "299900");
    EXPECT_EQ(got.headers.at("content-type"), "video/mp4");
    // served_file sets no such header, so the proxy has to add it for players to know that they
    // can seek.
    EXPECT_EQ(got.headers.at("accept-ranges"), "bytes");
    expect_cors(got);
    // Compared inside EXPECT_TRUE so that a mismatch prints only the size received, not hundreds
    // of kilobytes.
    EXPECT_TRUE(got.body == video.substr(100)) << got.body.size();
    const auto requests = upstream_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/backend/videos/my%20clip.mp4");
    // The open-ended range goes on as the client wrote it, not filled in to 100-299999.
    EXPECT_EQ(requests[0].headers.get("Range"), "bytes=100-");
}

TEST_F(VideoProxyTest, AHeadAnswersTheUpstreamLengthWithoutABody) {
    serve("clip.webm", video, "video/webm");
    // With -I curl sends a HEAD, and the length must still be the one a GET would bring.
    const auto got = curl({"-I", address("clip.webm")});
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.headers.at("content-length"), "300000");
    EXPECT_EQ(got.headers.at("content-type"), "video/webm");
    expect_cors(got);
    // The proxy asks with HEAD as well, so no video is fetched just to learn its length.
    EXPECT_EQ(upstream_requests().at(0).method, "HEAD");
}

TEST_F(VideoProxyTest, AnswersOfItsOwnCarryTheCrossOriginHeadersToo) {
    // Marks Gone.mp4 as removed by the user, which the proxy must honour before it asks the
    // service.
    temp.write("default-videos/delete-cache.json", R"({"videos":["Gone.mp4"],"remote_base":null})");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* body;
    } cases[] = {
        {{"-X", "OPTIONS", address("clip.mp4")}, 204, ""},
        {{"-X", "POST", address("clip.mp4")}, 405, ""},
        {{address("notes.txt")}, 404, "Invalid video filename"},
        {{address("Gone.mp4")}, 404, "Video removed: Gone.mp4"},
    };
    // The first two cases are settled by the method, the third by the file type and the fourth by
    // the removal list. A page on another origin can read these answers only if they carry the
    // same headers as a video.
    for (const auto& c : cases) {
        const auto got = curl(c.args);
        EXPECT_EQ(got.status, c.status) << c.args.front();
        EXPECT_EQ(got.body, c.body);
        expect_cors(got);
    }
    EXPECT_TRUE(upstream_requests().empty());
    // Paths outside /v/ are not proxied at all.
    EXPECT_EQ(curl({fmt::format("http://127.0.0.1:{}/other", proxy->port())}).status, 404);
}

TEST_F(VideoProxyTest, OnlyRequestsNamingTheProxyItselfAreServed) {
    serve("clip.mp4", video);
    const auto port = proxy->port();
    const struct {
        std::string host;
        int status;
    } cases[] = {
        {fmt::format("127.0.0.1:{}", port), 200},
        {fmt::format("LocalHost:{}", port), 200},
        {fmt::format("rebound.example:{}", port), 403},
        {"127.0.0.1", 200},
        {"rebound.example", 403},
        {fmt::format("127.0.0.1:{}", port + 1), 403},
        {fmt::format("127.0.0.1.rebound.example:{}", port), 403},
    };
    for (const auto& c : cases) {
        // The header replaces only the name that curl sends, while the connection still goes to
        // loopback, just as when a foreign name resolves to 127.0.0.1.
        const auto got = curl({"-H", "Host: " + c.host, address("clip.mp4")});
        EXPECT_EQ(got.status, c.status) << c.host;
    }
    // One upstream request for each of the three cases that expect 200.
    EXPECT_EQ(upstream_requests().size(), 3u) << "a refused request never reaches the service";
}

TEST_F(VideoProxyTest, ANameThatDoesNotDecodeToTextIsLookedUpAsSent) {
    // %FF decodes to a byte that is not valid UTF-8, so the name stays the literal text a%FF.mp4.
    // Its percent sign is then encoded for the upstream request, which gives a%25FF.mp4.
    serve("a%25FF.mp4", "bytes");
    const auto got = curl({address("a%FF.mp4")});
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "bytes");
}

TEST_F(VideoProxyTest, AnUnreachableServiceIs502AndABrokenBodyEndsTheConnection) {
    {
        // Overrides the fixture's endpoints with an address where no service is expected to
        // listen. The block ends the override, so the requests after it reach the fake again.
        test::ScopedEndpoints closed([](core::http::Endpoints& record) { record.maker_backend = "http://127.0.0.1:9"; });
        const auto got = curl({address("clip.mp4")});
        EXPECT_EQ(got.status, 502);
        EXPECT_FALSE(got.body.empty());
        expect_cors(got);
    }
    // The head promises 300,000 bytes but the body stops after 100,000. By then the proxy has
    // passed on the 200, so ending the connection early is the only way left to report the
    // failure.
    service.route("GET", "/backend/videos/broken.mp4", test::FakeResponse{.body = video, .break_after = 100'000});
    const auto broken = curl({address("broken.mp4")});
    EXPECT_EQ(broken.status, 200);
    EXPECT_EQ(broken.headers.at("content-length"), "300000");
    EXPECT_NE(broken.code, 0);  // curl saw the answer end short, not a whole body
    EXPECT_LT(broken.body.size(), video.size());
    // What did arrive must be an untouched beginning of the video, with no padding or error text
    // added to fill the promised length.
    EXPECT_TRUE(video.starts_with(broken.body));

    // Without a length the player can only tell by the missing last chunk.
    service.route("GET", "/backend/videos/broken.webm",
                  test::FakeResponse{.body = video, .break_after = 100'000, .chunked = true});
    const auto cut = curl({address("broken.webm")});
    EXPECT_EQ(cut.status, 200);
    EXPECT_NE(cut.code, 0) << "a chunked answer that broke off must not end as whole";
    EXPECT_LT(cut.body.size(), video.size());
}

TEST_F(VideoProxyTest, AnUpstreamBodyWithoutALengthGoesOnWhole) {
    service.route("GET", "/backend/videos/live.webm",
                  test::FakeResponse{.headers = {{"Content-Type", "video/webm"}}, .body = video, .chunked = true});
    const auto got = curl({address("live.webm")});
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.status, 200);
    // The upstream gave no length, so none may be made up. The exit code of 0 shows that the
    // answer still had a proper end.
    EXPECT_FALSE(got.headers.contains("content-length"));
    EXPECT_TRUE(got.body == video) << got.body.size();
}

TEST_F(VideoProxyTest, ABodySeveralTimesItsBufferComesThroughWholeAndInOrder) {
    // Pieces of 100,000 bytes do not divide the proxy's buffer, so some are split where it wraps.
    const core::http::HttpClient odd_pieces{{.connect_timeout = std::chrono::seconds(8),
                                             .read_timeout = std::chrono::seconds(12),
                                             .receive_buffer_bytes = 100'000}};
    // The proxy from SetUp uses the fixture's client, so it is replaced by one started with the
    // odd-sized client. address() asks the current proxy for its port and follows the change.
    proxy.reset();
    auto started = VideoProxy::start([this] { return temp.path(); }, odd_pieces);
    ASSERT_TRUE(started) << started.error();
    proxy = std::move(*started);
    // This is 7,341,266 bytes, which at 100,000 a piece makes 73 full pieces and a rest of 41,266,
    // so the end is uneven too.
    std::string long_video(7 * 1024 * 1024 + 1234, '\0');
    for (std::size_t i = 0; i < long_video.size(); ++i) long_video[i] = static_cast<char>(i * 7 % 251);
    serve("long.mp4", long_video);
    for (const bool sized : {true, false}) {
        SCOPED_TRACE(sized ? "with a length" : "chunked");
        // The first pass uses the routes from serve(), and the second registers the same path
        // again with a chunked answer, so both ways of marking the end carry the same bytes.
        if (!sized)
            service.route("GET", "/backend/videos/long.mp4",
                          test::FakeResponse{.headers = {{"Content-Type", "video/mp4"}}, .body = long_video, .chunked = true});
        const auto got = curl({address("long.mp4")});
        EXPECT_EQ(got.code, 0);
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(got.body == long_video) << got.body.size();
    }
}

TEST_F(VideoProxyTest, FfprobeReadsAClipThroughIt) {
    // A real encoded clip is needed here, since ffprobe has to parse the container and cannot use
    // the byte pattern of the other tests.
    test::make_clip(temp / "clip.mp4", "testsrc2=size=320x240:rate=10:d=1", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    serve("clip.mp4", test::TempDir::read(temp / "clip.mp4"));
    platform::Command command{.program = "ffprobe"};
    // The csv options drop the section name and join the fields with an x, so the output is just
    // the size, as in 320x240.
    command.args = {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                    "-of", "csv=p=0:s=x", address("clip.mp4")};
    auto run = platform::run_to_completion(std::move(command));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->out, "320x240\n") << run->err;
}

// Reads the head and some of the body of a GET through the proxy, then hangs up.
void read_some_and_leave(std::uint16_t port, std::string_view path, std::size_t bytes) {
    // A plain socket lets the test choose the moment of hanging up. A failed ASSERT in here
    // returns from this helper only, not from the test that called it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", path);
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    char buffer[16384];
    // The count includes the response head, and the last read may overshoot. A recv of 0 means
    // that the proxy closed first, which fails the check.
    for (std::size_t got = 0; got < bytes;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Uses a real server as upstream, because its body writer can tell when the other side has gone.
TEST(VideoProxyPlayer, APlayerThatLeavesEndsTheUpstreamRequest) {
    namespace server = core::http_server;
    test::TempDir temp;
    // Set on a thread of the server and read by the test, hence atomic. It is declared before the
    // server, so it outlives the handler that refers to it.
    std::atomic<bool> upstream_ended{false};
    auto upstream = server::Server::bind("127.0.0.1", 0);
    ASSERT_TRUE(upstream) << upstream.error();
    server::Router router;
    router.get("/backend/videos/long.mp4", [&](server::Request&) {
        // Exactly the 16,384 chunks of 65,536 bytes written below, and far more than the buffers
        // in between should absorb once the player has gone.
        server::Response answer{.status = 200, .headers = {{"Content-Length", "1073741824"}}};
        answer.stream = [&](server::BodyWriter& writer) {
            const std::string chunk(65536, 'v');
            // A failed write ends the loop early. The flag is set after either ending, but the
            // player takes only about 1 MiB, so the full gigabyte should never be accepted.
            for (int i = 0; i < 16384 && writer.write(chunk); ++i) {
            }
            upstream_ended = true;
        };
        return answer;
    });
    (*upstream)->serve(std::move(router));
    test::ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        record.maker_backend = fmt::format("http://127.0.0.1:{}", (*upstream)->local_port());
    }};
    const core::http::HttpClient client;
    auto proxy = VideoProxy::start([&] { return temp.path(); }, client);
    ASSERT_TRUE(proxy) << proxy.error();

    // One MiB is a 1024th of the body, enough to show that streaming is under way before the
    // hang-up.
    read_some_and_leave((*proxy)->port(), "/v/long.mp4", 1 << 20);
    // Without the proxy passing the hang-up on, its upstream would wait on a full buffer for good.
    EXPECT_TRUE(test::wait_until([&] { return upstream_ended.load(); }));
}

// Calls the resolver directly with no proxy running. The port 4321 only appears in the address it
// builds, which lets the tests compare whole strings.
class DefaultVideoSources : public test::TempDirTest {
protected:
    test::RecordingAppHandle app;
    FfmpegTools tools{[] { return desktop::system_video_tools(); }};
    PlaybackContext context() { return {app, temp.path(), tools}; }
    Result<DefaultVideoSource> resolve(std::string_view name, std::optional<bool> prepare = std::nullopt) {
        return resolve_default_video_src(context(), name, prepare,
                                         [](std::string_view n) { return video_proxy_address(4321, n); });
    }
};

TEST_F(DefaultVideoSources, ALocalFilePlaysAndAMissingOneComesThroughTheProxy) {
    if (!desktop::system_video_tools()) GTEST_SKIP() << "ffmpeg is not installed on this system";
    fs::create_directories(temp / "default-videos");
    test::make_clip(temp / "default-videos" / "clip.mp4", "testsrc2=size=64x64:rate=10:d=1",
                    {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    temp.write("default-videos/delete-cache.json", R"({"videos":["Gone.mp4"],"remote_base":null})");
    // Blanks around the name are trimmed before the file is looked up.
    auto local = resolve("  clip.mp4 ");
    ASSERT_TRUE(local) << local.error();
    EXPECT_EQ(*local, (DefaultVideoSource{(temp / "default-videos" / "clip.mp4").string(), true, true, false,
                                          std::nullopt, false}));

    // No such file is in default-videos, so the answer is a proxy address, given without asking
    // whether the service has the video.
    auto remote = resolve("my clip.mp4", false);
    ASSERT_TRUE(remote) << remote.error();
    EXPECT_EQ(*remote, (DefaultVideoSource{"http://127.0.0.1:4321/v/my%20clip.mp4", false, false, true,
                                           std::nullopt, false}));
    // With no poster the key is left out of the JSON altogether, not written as null.
    EXPECT_EQ(json::write_record_compact(*remote).find("poster"), std::string::npos);

    const struct {
        const char* name;
        const char* error;
    } refused[] = {{"x/y.mp4", "Invalid video filename"},
                   {" ", "Invalid video filename"},
                   {"clip.txt", "Unsupported video type"},
                   {"gone.MP4", "Video removed: gone.MP4"}};
    // Each name is refused with an error instead of a proxy address. The last one matches Gone.mp4
    // in the removal list despite its case, and the message repeats the name as it was asked for.
    for (const auto& c : refused) {
        auto source = resolve(c.name);
        ASSERT_FALSE(source) << c.name;
        EXPECT_EQ(source.error(), c.error);
    }
}

TEST_F(DefaultVideoSources, TheShippedDefaultCopyPlaysAsItIsAndItsScopeRefusalIsTheAnswer) {
    // Not a video at all: the shipped copy is handed out as it is, never probed or transcoded.
    fs::create_directories(temp / "resources" / "videos");
    temp.write("resources/videos/default.MP4", "shipped bytes");
    app.set_resource_dir(temp.path() / "resources");
    const fs::path copy = temp / "resources" / "videos" / "default.MP4";
    // Names differing in case or outer blanks all lead to the one file, and the path returned has
    // the spelling on disk.
    for (const char* asked : {"Default.mp4", " DEFAULT.mp4 ", "default.MP4"}) {
        SCOPED_TRACE(asked);
        auto source = resolve(asked, true);
        ASSERT_TRUE(source) << source.error();
        EXPECT_EQ(*source, (DefaultVideoSource{copy.string(), true, true, false, std::nullopt, false}));
        EXPECT_EQ(json::write_record_compact(*source).find("poster"), std::string::npos);
    }
    // The copy has to be allowed in the app's asset scope before its path is handed out, and the
    // last entry belongs to the last pass of the loop.
    EXPECT_EQ(app.allowed_paths().back(), std::pair(copy, false));
    EXPECT_FALSE(fs::exists(playback_cache_dir(temp.path()))) << "nothing was prepared for it";

    // From here on the handle refuses paths. Its error must come back word for word, with no
    // fallback to a proxy address.
    app.refuse_asset_paths("The asset scope is closed.");
    auto refused = resolve("Default.mp4");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The asset scope is closed.");
}

TEST(VideoProxyAddress, EncodesTheName) {
    EXPECT_EQ(video_proxy_address(8080, "a b.mp4"), "http://127.0.0.1:8080/v/a%20b.mp4");
    // Encoding works on UTF-8 bytes, so Ü becomes %C3%9C with upper-case digits, while the tilde,
    // hyphen, underscore and dot pass unchanged.
    EXPECT_EQ(video_proxy_address(1, "Ünï~-_.webm"), "http://127.0.0.1:1/v/%C3%9Cn%C3%AF~-_.webm");
}

}  // namespace
}  // namespace ruvo::media

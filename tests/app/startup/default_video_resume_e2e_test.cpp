// The real executable's default-video download, killed with SIGKILL half-way through a file and
// started again: the second run resumes the ".part" by Range and If-Range at its size, and the
// finished file is byte for byte the service's.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/endpoints.hpp"
#include "platform/process.hpp"
#include "running_launcher.hpp"
#include "settings/instances.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/wait_until.hpp"

namespace ruvo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeResponse;
using test::RecordedRequest;

// The quotes belong to the value: HTTP entity tags are quoted strings, and If-Range is compared
// with this exact text.
constexpr std::string_view clip_etag = "\"clip-v1\"";

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
// is (1792 + 1) % 256 = 1. A resume that joins the file at a wrong offset therefore changes the
// digest.
std::string clip_bytes() {
    std::string bytes(300'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

// The maker's video service: one video, trickled slowly when asked from the start (so the test
// can kill the launcher in the middle), at full speed from a matching If-Range.
class ClipService {
public:
    // The clip's handler captures this, so the service has to stay at one address while its server
    // answers.
    explicit ClipService(std::string clip) : clip_(std::move(clip)) {
        server_.route("GET", "/backend/videos/manifest.json", {.body = R"({"videos":["Clip.mp4"]})"});
        server_.route("GET", "/backend/videos/delete.json", {.body = R"({"videos":[]})"});
        server_.route("GET", "/backend/videos/Clip.mp4", [this](const RecordedRequest& request) { return answer(request); });
    }

    // A RUVO_ENDPOINTS file: every service closed but this one, reached by the maker's name.
    void write_endpoints(const fs::path& file) const {
        core::http::Endpoints record;
        // Closing comes first, because the next two steps write this server into the record and
        // would otherwise be overwritten.
        test::close_every_endpoint(record);
        server_.apply_to(record);
        record.maker_backend = server_.origin();
        std::ofstream(file) << test::endpoints_json(record).dump();
    }

    // Keeps the order in which the server recorded them and drops the manifest requests, so front
    // and back are the first and latest tries for the clip.
    std::vector<RecordedRequest> clip_requests() const {
        std::vector<RecordedRequest> found;
        for (auto& request : server_.requests())
            if (request.path() == "/backend/videos/Clip.mp4") found.push_back(request);
        return found;
    }

private:
    FakeResponse answer(const RecordedRequest& request) const {
        FakeResponse response;
        response.headers.add("ETag", std::string(clip_etag));
        const auto range = request.headers.get("range");
        // Without a Range, or with an If-Range naming another tag, the request falls through to
        // the whole clip, as a changed file would require.
        if (range && range->starts_with("bytes=") && request.headers.get("if-range") == clip_etag) {
            // Takes the digits between "bytes=" (6 characters) and the dash: for "bytes=5000-" the
            // dash is at 10, so 4 characters give 5000.
            const auto from = std::stoull(range->substr(6, range->find('-') - 6));
            response.status = 206;
            response.body = clip_.substr(from);
            // The last position is inclusive: a resume at 5000 announces "bytes
            // 5000-299999/300000".
            response.headers.add("Content-Range", fmt::format("bytes {}-{}/{}", from, clip_.size() - 1, clip_.size()));
            return response;
        }
        response.body = clip_;
        // 300,000 bytes at 1,000 per 20 ms take about 6 s, which leaves time to kill the launcher
        // after the first 5,000.
        response.trickle = test::Trickle{.bytes = 1'000, .every = 20ms};
        return response;
    }

    // Declared before the server, so it is destroyed after it and the handler does not outlive the
    // bytes it reads.
    std::string clip_;
    test::FakeHttpServer server_{{.https = true, .hosts = {"backend.ruvo.test"}}};
};

// The executable as the application itself (no crash supervisor to start it again), output to
// a log file in the home.
platform::Process start_launcher(const test::LauncherHome& home, const fs::path& endpoints, const fs::path& log) {
    platform::Command command;
    command.program = RUVO_EXECUTABLE;
    command.environment.set("RUVO_SHELL", "headless");
    command.environment.set("RUVO_CRASH_SUPERVISOR", "1");
    command.environment.set("RUVO_ENDPOINTS", endpoints.string());
    for (const auto& [name, value] : home.variables()) command.environment.set(name, value);
    // Append mode lets the second run add to the first one's log. If the open fails, the output is
    // dropped and the launcher still starts.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    command.stdout_mode = command.stderr_mode = fd >= 0 ? platform::Stdio::file : platform::Stdio::null;
    command.output_file = fd;
    command.stdin_mode = platform::Stdio::null;
    auto child = platform::spawn(command);
    // Closes this process's copy whether or not the spawn worked, hence before the error check.
    if (fd >= 0) ::close(fd);
    if (!child) throw std::runtime_error(child.error());
    return std::move(*child);
}

// A missing file counts as 0, so a poll can begin before the launcher has created it.
std::uint64_t size_or_zero(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : size;
}

std::string log_text(const fs::path& log) {
    std::ifstream in(log);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DefaultVideoResume, ALauncherKilledMidFileResumesItAtTheNextStart) {
    test::LauncherHome home;
    const std::string clip = clip_bytes();
    ClipService service(clip);
    const fs::path endpoints = home.root() / "endpoints.json";
    service.write_endpoints(endpoints);
    const fs::path log = home.root() / "launcher.log";
    // Resolved in this process, so the home must exist already: it has set the same folder
    // variables here that the child receives.
    const fs::path videos = settings::launcher_data_dir(nullptr) / "default-videos";
    const fs::path part = videos / "Clip.mp4.part";

    {
        auto first = start_launcher(home, endpoints, log);
        ASSERT_TRUE(test::wait_until([&] { return size_or_zero(part) >= 5'000; })) << log_text(log);
        ASSERT_TRUE(first.kill());
        // Waiting for the end matters: until then the process could still be writing, and the size
        // read below would not be final.
        ASSERT_TRUE(first.wait());
    }
    // Read again after the kill, since the file may have grown past the size that ended the poll.
    // The second run's Range must start at exactly this number.
    const auto kept = size_or_zero(part);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, clip.size()) << "killed before the file was whole";
    EXPECT_FALSE(fs::exists(videos / "Clip.mp4"));

    auto second = start_launcher(home, endpoints, log);
    // Waits for the full size under the final name, as the name alone would not show that the
    // content is complete.
    ASSERT_TRUE(test::wait_until([&] { return size_or_zero(videos / "Clip.mp4") == clip.size(); })) << log_text(log);
    (void)second.kill();
    (void)second.wait();

    const auto requests = service.clip_requests();
    // At least two, since further tries are allowed; the checks below look at the first and the
    // last.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_FALSE(requests.front().headers.get("range").has_value()) << "the first run starts from nothing";
    EXPECT_EQ(requests.back().headers.get("range"), fmt::format("bytes={}-", kept));
    EXPECT_EQ(requests.back().headers.get("if-range"), clip_etag);
    std::ifstream in(videos / "Clip.mp4", std::ios::binary);
    const std::string downloaded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Comparing digests keeps a failure message to two short hex strings instead of 300,000 raw
    // bytes.
    EXPECT_EQ(core::digest_hex(downloaded, "sha256"), core::digest_hex(clip, "sha256"));
    EXPECT_FALSE(fs::exists(part)) << "the .part became the video";
}

}  // namespace
}  // namespace ruvo::app

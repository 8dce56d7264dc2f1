// The ffmpeg runs of posters and proxies take turns: one process at a time, in the order they
// asked, and while they wait the other commands and the mod's routes still answer.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/call.hpp"
#include "commands/dispatch.hpp"
#include "core/http_server_client.hpp"
#include "media/video_posters.hpp"
#include "playback_fixture.hpp"
#include "social/lan_ipc.hpp"
#include "support/loopback_port.hpp"

namespace ruvo::media::playback_test {
namespace {

using Json = nlohmann::ordered_json;

// A stand-in ffmpeg that notes the start of each run with its output's name, holds until the
// test lets it go, writes a few bytes as its output and notes the end.
std::string turn_taking_ffmpeg(const fs::path& log, const fs::path& release) {
    // The empty loop leaves the last argument in "last", which is where the output path stands,
    // and the "file:" prefix is cut off before the path is used. The start line is written before
    // the wait, so a test can see that a run holds the turn while it is still blocked.
    return "for last; do :; done\nout=\"${last#file:}\"\nname=$(basename \"$out\")\n"
           "echo \"start $name\" >> '" + log.string() + "'\n"
           "while [ ! -e '" + release.string() + "' ]; do sleep 0.01; done\n"
           "printf made > \"$out\"\necho \"end $name\" >> '" + log.string() + "'";
}

class FfmpegTurns : public test::TempDirTest {
protected:
    void SetUp() override {
        write_tool_script(temp / "tools" / "ffmpeg", turn_taking_ffmpeg(log_file(), temp / "release"));
        // The probe always reports the same size, so the few bytes used as videos need not be real
        // ones.
        write_tool_script(temp / "tools" / "ffprobe", "echo 1920x1080");
    }
    // Runs live on the shared runtime and can outlast the test body. They must end before the
    // temporary folder with their scripts and outputs goes away.
    void TearDown() override { EXPECT_TRUE(core::wait_for_runtime_idle(test::generous_deadline)); }

    fs::path log_file() const { return temp / "runs.log"; }
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        // Before the first run there is no log file, which counts as no lines, so tests can poll
        // from the start.
        if (!fs::exists(log_file())) return lines;
        std::istringstream in(test::TempDir::read(log_file()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The file stays once it is made: the held run goes on, and each later run finds it at once
    // and does not block.
    void release() const { temp.write("release", ""); }

    // The lookup is passed as a function because this member is built before SetUp writes the
    // scripts; it runs when the tools are first needed.
    std::unique_ptr<FfmpegTools> tools = std::make_unique<FfmpegTools>(
        [this] { return desktop::find_video_tools((temp / "tools").string()); });
};

TEST_F(FfmpegTurns, RunsTakeTurnsInTheOrderTheyAskedOneProcessAtATime) {
    const fs::path cache = temp / "cache";
    // The coroutine starts on the shared runtime and its result arrives through a future, so the
    // test thread can queue several runs without waiting for one.
    const auto run_into = [&](const char* name) {
        const OutputRun run{.what = "ffmpeg", .limit = std::chrono::minutes(1)};
        return boost::asio::co_spawn(core::runtime_executor(),
                                     run_ffmpeg_into(*tools, cache / name, run,
                                                     [](const fs::path& out) {
                                                         // The path handed in is a temporary name beside the
                                                         // final one, such as first.tmp.mp4 for first.mp4. It
                                                         // is the only argument, so the script finds it as
                                                         // the last.
                                                         return std::vector<std::string>{ffmpeg_file_argument(out)};
                                                     }),
                                     boost::asio::use_future);
    };
    std::vector<std::future<Result<void>>> runs;
    runs.push_back(run_into("first.mp4"));
    // The first start line proves that this run has the turn; the others can only line up behind
    // it.
    ASSERT_TRUE(test::wait_until([&] { return log().size() == 1; }));
    // Each next run is queued before the one after it asks.
    for (const char* name : {"poster-a.jpg", "proxy-b.mp4", "poster-c.jpg"}) {
        // The count is taken before the run asks, so a rise by one means that this run has joined
        // the line. Without this wait the runtime's threads could reach the lock in any order.
        const auto queued = FFMPEG_RUN_LOCK.waiting();
        runs.push_back(run_into(name));
        ASSERT_TRUE(test::wait_until([&] { return FFMPEG_RUN_LOCK.waiting() == queued + 1; }));
    }
    // Three runs are waiting and the log still holds a single start, so no second process has
    // begun.
    EXPECT_EQ(log(), std::vector<std::string>{"start first.tmp.mp4"});

    release();
    for (auto& run : runs) EXPECT_TRUE(run.get().has_value());
    // Each end stands before the next start, which shows that the runs do not overlap, and the
    // names follow the order of asking across posters and proxies.
    EXPECT_EQ(log(), (std::vector<std::string>{"start first.tmp.mp4", "end first.tmp.mp4", "start poster-a.tmp.jpg",
                                               "end poster-a.tmp.jpg", "start proxy-b.tmp.mp4", "end proxy-b.tmp.mp4",
                                               "start poster-c.tmp.jpg", "end poster-c.tmp.jpg"}));
    for (const char* name : {"first.mp4", "poster-a.jpg", "proxy-b.mp4", "poster-c.jpg"}) {
        // After a successful run the output is found under its final name, not the temporary one.
        EXPECT_EQ(test::TempDir::read(cache / name), "made") << name;
    }
}

// The tools are looked for once; the outcome holds for the process, a failure too.
TEST_F(FfmpegTurns, TheToolsAreLookedForOnceWithOnlyFfmpegKeptAndTheOutcomeHolds) {
    struct Case {
        const char* name;
        bool there_first;
        bool there_later;
        bool ready_first;
        // In the first case the tools appear too late, since a failed search is final. In the
        // second they vanish after a good search, and the later request fails with the same
        // message.
        bool ready_later;
    } cases[] = {
        {"missing, then installed: still missing", false, true, false, false},
        {"there, then removed: the run fails", true, false, true, false},
        {"there all along", true, true, true, true},
    };
    const std::string missing = "ffmpeg is not installed on this system.";
    for (const auto& c : cases) {
        // The variable starts out unset, so the "1" seen at the first look must have been put
        // there by the cell itself.
        const test::ScopedEnvSet unset{{keep_only_ffmpeg_variable, nullptr}};
        // Four threads ask at once and the lookup may run on any of them, so the flag and the
        // counter are atomic.
        std::atomic<bool> there{c.there_first};
        std::atomic<int> looks{0};
        std::string variable_at_first_look = "unset";
        FfmpegTools cell([&]() -> std::optional<desktop::VideoTools> {
            // Only the first look records the variable, so this plain string has a single writer.
            // It is read after all four futures are done. Noting it inside the lookup proves that
            // the variable is set before the search begins.
            if (looks++ == 0) variable_at_first_look = platform::env_text(keep_only_ffmpeg_variable).value_or("unset");
            if (!there) return std::nullopt;
            return desktop::VideoTools{.ffmpeg = "/usr/bin/ffmpeg"};
        });
        EXPECT_EQ(looks, 0) << c.name;  // nothing looks before the first need

        std::vector<std::future<Result<desktop::VideoTools>>> first;
        // The calls overlap on purpose: all four must get the same outcome, whichever of them does
        // the search.
        for (int i = 0; i < 4; ++i) first.push_back(std::async(std::launch::async, [&] { return cell.ready(); }));
        for (auto& outcome : first) {
            auto got = outcome.get();
            EXPECT_EQ(got.has_value(), c.ready_first) << c.name;
            EXPECT_EQ(got ? "" : got.error(), c.ready_first ? "" : missing) << c.name;
        }
        EXPECT_EQ(variable_at_first_look, "1") << c.name;
        // The number is noted rather than fixed, because ready tools are looked up again for each
        // caller. A failure is stricter: one look serves all four callers and the later one too.
        const int looks_after_first = looks;

        there = c.there_later;
        auto later = cell.ready();
        EXPECT_EQ(later.has_value(), c.ready_later) << c.name;
        EXPECT_EQ(later ? "" : later.error(), c.ready_later ? "" : missing) << c.name;
        // A failed preparation is never tried again; ready tools are asked for their path at every run.
        EXPECT_EQ(looks, c.ready_first ? looks_after_first + 1 : 1) << c.name;
    }
}

// The commands the pages call, with the launcher's own ffmpeg lookup on PATH.
class FfmpegTurnsCommands : public FfmpegTurns {
protected:
    void SetUp() override {
        // The base SetUp writes the scripts that the PATH below leads to, so it has to run here as
        // well.
        FfmpegTurns::SetUp();
        backgrounds = temp / "home" / ".minecraft" / "ruvo" / "backgrounds";
        fs::create_directories(backgrounds);
    }

    std::future<commands::Answer> call(std::string name, const Json& args) {
        // The answer can come after this function has returned, so the callback shares ownership
        // of the promise.
        auto answered = std::make_shared<std::promise<commands::Answer>>();
        auto future = answered->get_future();
        // The fixture owns the handle, so the shared pointer has an empty deleter. The fixture
        // must therefore outlive the calls, which the wait in TearDown provides for.
        auto shared = std::shared_ptr<test::RecordingAppHandle>(&app, [](auto*) {});
        commands::CommandCall command{std::move(name), args, {},
                                      commands::CallContext{shared, nullptr, app.managed_states()},
                                      commands::AnswerChannel([answered](commands::Answer a) {
                                          answered->set_value(std::move(a));
                                      })};
        EXPECT_TRUE(commands::dispatch_command(command));
        return future;
    }

    test::ScopedEnvSet env{{"HOME", (temp / "home").c_str()},
                           {"APPDATA", nullptr},
                           {"USERPROFILE", nullptr},
                           {"PATH", ((temp / "tools").string() + ":/usr/bin:/bin").c_str()}};
    test::RecordingAppHandle app{temp / "app-data"};
    fs::path backgrounds;
};

TEST_F(FfmpegTurnsCommands, PostersWaitingBehindAHangingProxyLeaveTheOtherCommandsAndRoutesAnswering) {
    temp.write("home/.minecraft/ruvo/backgrounds/big.mp4", std::string(9'000'000, 'v'));
    auto proxy = call("resolve_playback_video_src", {{"path", (backgrounds / "big.mp4").string()}});
    // The command answers while its proxy is still to be made, so this does not block even though
    // ffmpeg is held.
    ASSERT_TRUE(proxy.get().ok);
    ASSERT_TRUE(test::wait_until([&] { return log().size() == 1; }));  // the proxy holds ffmpeg

    std::vector<std::future<commands::Answer>> posters;
    for (int i = 0; i < 16; ++i) {
        const fs::path video = backgrounds / ("clip-" + std::to_string(i) + ".webm");
        // The write helper takes a path relative to the temporary folder, so the full path is cut
        // back first.
        temp.write(fs::relative(video, temp.path()).string(), "v");
        posters.push_back(call("ensure_background_video_poster", {{"path", video.string()}}));
    }
    // With all sixteen in line behind the proxy, any worker that blocked while waiting would now
    // be missing for the calls below.
    ASSERT_TRUE(test::wait_until([] { return FFMPEG_RUN_LOCK.waiting() == 16; }));

    const auto port = test::pick_free_loopback_port();
    const test::ScopedEnvSet receiver_port{{"RUVO_IPC_PORT", std::to_string(port).c_str()}};
    social::LanIpcLinks links;
    // The link gives a fixed body, so the exchange tests whether the route answers and nothing
    // about real server data.
    links.server_info_for_mod = [](const core::http_server::Request&) {
        return core::http_server::json_response(200, R"({"server_id":null})");
    };
    auto receiver = social::run_lan_ipc_server(app, port, std::move(links));
    ASSERT_TRUE(receiver);

    // Nothing of these waits for ffmpeg, so each answers at once.
    constexpr auto at_once = std::chrono::seconds(1);
    auto listed = call("list_backgrounds", Json::object());
    ASSERT_EQ(listed.wait_for(at_once), std::future_status::ready);
    // Seventeen entries are big.mp4 and the sixteen clips.
    EXPECT_EQ(Json::parse(listed.get().value).size(), 17u);
    // The image does not exist, so a failure is the right answer; what matters is that it comes at
    // once.
    auto image = call("resolve_playback_image_src", {{"path", (backgrounds / "missing.png").string()}});
    ASSERT_EQ(image.wait_for(at_once), std::future_status::ready);
    EXPECT_FALSE(image.get().ok);
    // The exchange blocks its thread, so it runs on another one and the test can put a time limit
    // on it.
    auto mod = std::async(std::launch::async, [port] {
        test::RawClient client(port);
        return client.exchange("GET /server/local HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    });
    ASSERT_EQ(mod.wait_for(at_once), std::future_status::ready);
    EXPECT_EQ(mod.get().value_or(test::RawAnswer{}).body, R"({"server_id":null})");
    // A wait of zero only asks for the state: no poster has been answered yet, so the calls above
    // really did overtake them.
    for (auto& poster : posters) EXPECT_EQ(poster.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    release();
    for (auto& poster : posters) {
        const auto answer = poster.get();
        ASSERT_TRUE(answer.ok) << answer.value;
        EXPECT_TRUE(Json::parse(answer.value).get<std::string>().ends_with("_poster256.jpg")) << answer.value;
    }
    // No command reports the proxy's own poster, so an idle runtime is the sign that its run is
    // over and the log complete.
    ASSERT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
    // Each run writes a start and an end line, so eighteen runs give 36.
    EXPECT_EQ(log().size(), 2u * (1 + 16 + 1));  // the proxy, the sixteen posters, the proxy's own poster
    receiver.reset();
}

}  // namespace
}  // namespace ruvo::media::playback_test

// The start of the local server from a folder laid out as an install leaves it, with the
// FakeServer as its jar and the machine's Java 17.

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "core/runtime.hpp"

#include <nlohmann/json.hpp>

#include "process_server_pid.hpp"
#include "server/files/player_lists.hpp"
#include "server/process/console_log.hpp"
#include "server/process/server_start.hpp"
#include "server/state/exit_stop.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "server_state_reads.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "server/software/pre_start_check.hpp"
#include "leaves_no_server.hpp"

namespace ruvo::server {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr const char* owner_id = "0f3a9c2e-7b41-4d5a-9e8f-112233445566";

using test_support::process_running_in;

class ServerStartTest : public LeavesNoServerBehind<> {
protected:
    void SetUp() override {
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    }

    void lay_out(test::FakeServerSetup setup = {}) {
        setup.port = port;
        test::lay_out_fake_server(server_dir, setup);
    }
    void sign_in(std::string_view username) {
        temp.write("accounts.json", fmt::format(R"({{"active_account_id":"{}","accounts":[{{"id":"{}","username":"{}"}}]}})",
                                                owner_id, owner_id, username));
    }
    Result<LocalServerStatus> start() {
        StartOptions options;
        options.limits.tick = std::chrono::milliseconds(50);
        options.before_attach = before_attach;
        options.while_verifying = while_verifying;
        // Passed as the very type the coroutine takes: g++ 12 may destroy a converted copy twice.
        const std::shared_ptr<core::AppHandle> handle = app;
        return test::run_on_runtime(start_local_server(handle, state, hosting, options));
    }
    Lines logs() { return state_reads::console_lines(state); }
    std::string phase_now() { return state_reads::phase_of(state); }
    std::optional<std::string> message_now() { return state_reads::message_of(state); }
    bool idle() { return !state_reads::is_busy(state); }
    void stop_and_wait() {
        ASSERT_TRUE(request_server_stop(state));
        ASSERT_TRUE(test::wait_until([&] { return idle(); }));
    }

    std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp.path());
    fs::path server_dir = temp / "servers" / "local";
    LocalServerState state;
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
    std::function<void()> before_attach;
    std::function<void()> while_verifying;
};

TEST_F(ServerStartTest, AnswersStartingThenTheServerRunsAndAnswersPings) {
    lay_out({.motd = "Hello from RUVO"});
    const auto status = start();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->phase, phase::starting);
    EXPECT_FALSE(status->file_busy);
    EXPECT_EQ(status->logs, Lines{std::string(attach_line)});

    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();
    if (test::have_game_peers()) {
        const auto answer = nlohmann::json::parse(test::ping_game_server("127.0.0.1", port));
        EXPECT_NE(answer.dump().find("Hello from RUVO"), std::string::npos) << answer.dump();
    }
    stop_and_wait();
    EXPECT_EQ(phase_now(), phase::stopped);
}

TEST_F(ServerStartTest, EarlyRefusalsChangeNothing) {
    lay_out();
    {
        state.closing->store(true);
        const auto refused = start();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), closing_text);
        state.closing->store(false);
    }
    {
        auto files = ensure_server_stopped(state);  // as a running server holds it
        ASSERT_TRUE(files);
        const auto refused = start();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), stop_server_first_text);
    }
    EXPECT_EQ(phase_now(), phase::not_installed);
    EXPECT_EQ(logs(), Lines{});
    EXPECT_EQ(process_running_in(server_dir), -1);
}

TEST_F(ServerStartTest, FailedChecksShowAsAnErrorWithTheirText) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string text;
        bool in_console;  // a preparation failure also goes to the console
    };
    std::optional<test::HeldGamePort> held;
    std::optional<test::ScopedEnv> other_port;
    const Case cases[] = {
        {"another port in the variable",
         [&] { other_port.emplace("RUVO_LOCAL_HOSTING_PORT", std::to_string(port + 1).c_str()); },
         "The tunnel port changed. Restore the port used during server setup.", true},
        {"a bad port variable", [&] { other_port.emplace("RUVO_LOCAL_HOSTING_PORT", " 25566"); },
         "The local server port is invalid.", true},
        {"no Java of that major", [&] { lay_out({.java_major = 29}); },
         "Java 29 is required for this server. Install that Java version or choose its executable in Settings \u2192 "
         "Java, then retry.",
         true},
        {"a game server on the port",
         [&] {
             if (test::have_game_peers()) held.emplace(port);
         },
         "Local port " + std::to_string(port) + " is already in use. Stop the other server first.", false},
    };
    for (const auto& c : cases) {
        lay_out();
        other_port.reset();
        held.reset();
        c.arrange();
        if (std::string_view(c.name) == "a game server on the port" && !held) continue;
        const auto refused = start();
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), c.text) << c.name;
        EXPECT_EQ(phase_now(), phase::error) << c.name;
        EXPECT_EQ(message_now(), c.text) << c.name;
        EXPECT_TRUE(idle()) << c.name;
        const auto lines = logs();
        const bool logged = std::find(lines.begin(), lines.end(), "[RUVO] " + c.text) != lines.end();
        EXPECT_EQ(logged, c.in_console) << c.name;
        EXPECT_EQ(process_running_in(server_dir), -1) << c.name << ": no server may run";
    }
}

// The owner step runs before the Java check, so a server needing Java 29 shows it without
// running anything.
class OwnerStepTest : public ServerStartTest {
protected:
    void start_until_java() {
        lay_out({.java_major = 29, .owner_initialized = false});
        const auto refused = start();
        ASSERT_FALSE(refused);
        ASSERT_TRUE(refused.error().starts_with("Java 29")) << refused.error();
    }
    std::vector<std::string> whitelist_names() {
        std::vector<std::string> names;
        const auto players = read_player_list(server_dir / "whitelist.json");
        EXPECT_TRUE(players) << players.error();
        if (players) {
            for (const auto& player : *players) names.push_back(player.name);
        }
        return names;
    }
};

TEST_F(OwnerStepTest, TheOwnerJoinsTheWhitelistOnce) {
    sign_in("Owner");
    start_until_java();
    EXPECT_EQ(whitelist_names(), std::vector<std::string>{"Owner"});
    EXPECT_FALSE(fs::exists(server_dir / "ops.json"));
    EXPECT_EQ(test::TempDir::read(server_dir / owner_marker_file_name), "true");

    fs::remove(server_dir / "whitelist.json");
    lay_out({.java_major = 29, .owner_initialized = true});
    ASSERT_FALSE(start());
    EXPECT_FALSE(fs::exists(server_dir / "whitelist.json"));
}

TEST_F(OwnerStepTest, ABannedOwnerIsLeftOutButMarked) {
    sign_in("Owner");
    fs::create_directories(server_dir);
    temp.write("servers/local/banned-players.json",
               R"([{"uuid":"99999999-0000-0000-0000-000000000000","name":"oWNER","reason":"Banned"}])");
    start_until_java();
    EXPECT_EQ(whitelist_names(), std::vector<std::string>{});
    EXPECT_EQ(test::TempDir::read(server_dir / owner_marker_file_name), "true");
}

TEST_F(OwnerStepTest, NobodySignedInLeavesTheStepForTheNextStart) {
    start_until_java();
    EXPECT_FALSE(fs::exists(server_dir / "whitelist.json"));
    EXPECT_FALSE(fs::exists(server_dir / owner_marker_file_name));
    sign_in("Owner");
    start_until_java();
    EXPECT_EQ(whitelist_names(), std::vector<std::string>{"Owner"});
}

// The exit began while the start was past its last look at the closing flag: its one stop
// request found no process, so the start must not leave a server running behind the exit.
TEST_F(ServerStartTest, AStartOvertakenByTheExitSpawnsNothing) {
    lay_out();
    bool exit_held = false;
    // The exit hook finds the states by their type, as the application's does; this copy shares
    // the data and the closing flag with the test's.
    app->states().manage(std::make_shared<LocalServerState>(state));
    app->states().manage(hosting);
    before_attach = [&] { exit_held = stop_local_server_on_exit(app); };
    const auto refused = start();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), closing_text);
    EXPECT_TRUE(exit_held);
    EXPECT_TRUE(idle());
    EXPECT_EQ(phase_now(), phase::error);
    EXPECT_EQ(process_running_in(server_dir), -1);
    // The exit's wait sees the server free and lets the application end.
    EXPECT_TRUE(test::wait_until([&] { return !app->exit_requests().empty(); }));
}

// The fake's jar behind zeros up to the largest size a start takes (java finds a jar's entries
// from its end), with the configuration naming its SHA-1.
void grow_server_jar(const fs::path& server_dir, std::uint64_t size) {
    const auto jar = test::TempDir::read(server_dir / "server.jar");
    std::string grown(size - jar.size(), '\0');
    grown += jar;
    std::ofstream(server_dir / "server.jar", std::ios::binary | std::ios::trunc) << grown;
    auto config = nlohmann::json::parse(test::TempDir::read(server_dir / "ruvo-server.json"));
    config["jar_sha1"] = *core::digest_hex(grown, "sha1");
    std::ofstream(server_dir / "ruvo-server.json", std::ios::trunc) << config.dump();
}

// Met once `parties` threads are inside at the same time; each waits at most 20 s for that.
class Meeting {
public:
    explicit Meeting(std::size_t parties) : parties_(parties) {}
    void attend() {
        std::unique_lock lock(mutex_);
        if (++present_ == parties_) met_ = true;
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return met_; })) --present_;
    }
    bool met() {
        const std::lock_guard lock(mutex_);
        return met_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t parties_;
    std::size_t present_ = 0;
    bool met_ = false;
};

// Sets the promise once, at the latest when it goes.
struct LetGo {
    std::promise<void>& held;
    bool done = false;
    void now() {
        if (!std::exchange(done, true)) held.set_value();
    }
    ~LetGo() { now(); }
};

// While the start hashes the largest jar it takes, the workers that answer the page's polls are
// all free: every one of them takes a status poll at the same time.
TEST_F(ServerStartTest, TheJarIsHashedWhileEveryWorkerAnswersStatusPolls) {
    lay_out();
    grow_server_jar(server_dir, software::server_jar_limit);
    std::promise<void> verifying;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    while_verifying = [&] {
        verifying.set_value();
        released.wait();
    };
    auto started = std::async(std::launch::async, [&] { return start(); });
    LetGo let_go{release};  // before `started` waits for the start, whichever way the test leaves
    ASSERT_EQ(verifying.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    const std::size_t workers = core::runtime_worker_count();
    auto meeting = std::make_shared<Meeting>(workers);
    std::vector<std::future<std::string>> answers;
    for (std::size_t i = 0; i < workers; ++i) {
        auto answer = std::make_shared<std::promise<std::string>>();
        answers.push_back(answer->get_future());
        ASSERT_TRUE(core::spawn_task([meeting, answer, handle = app, polled = state]() mutable {
            auto status = local_server_status(*handle, polled);
            meeting->attend();
            answer->set_value(status ? status->phase : status.error());
        }));
    }
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(answer.get(), phase::starting);
    }
    const bool every_worker_polled = meeting->met();
    let_go.now();
    EXPECT_TRUE(every_worker_polled) << "the verification held one of the " << workers << " workers";

    const auto status = started.get();
    ASSERT_TRUE(status) << status.error();
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();
    stop_and_wait();
}

}  // namespace
}  // namespace ruvo::server

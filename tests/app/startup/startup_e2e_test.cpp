// The launcher's start-up, hooks and exit end to end: the real configuration, asset table,
// access check and dispatcher behind the headless shell.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/exit_hooks.hpp"
#include "core/base64.hpp"
#include "core/digest.hpp"
#include "core/http/endpoints.hpp"
#include "core/launcher_links.hpp"
#include "platform/process.hpp"
#include "platform/process_output.hpp"
#include "launcher_process.hpp"
#include "running_launcher.hpp"
#include "server/state/local_server_state.hpp"
#include "settings/instances.hpp"
#include "settings/settings_file.hpp"
#include "social/presence.hpp"
#include "support/attached_server.hpp"
#include "support/fake_server.hpp"
#include "support/headless_page.hpp"
#include "support/loopback_port.hpp"
#include "support/zip_fixtures.hpp"
#include "support/wait_until.hpp"

namespace ruvo::app {
namespace {

using test::HeadlessPage;
using test::LauncherHome;
using test::RunningLauncher;
using test::wait_until;
namespace fs = std::filesystem;

// The policy source that admits a script: its SHA-256 digest in standard base64.
std::string script_hash_source(std::string_view script) {
    const auto hex = core::digest_hex(script, "sha256");
    std::string bytes;
    for (std::size_t i = 0; hex && i + 1 < hex->size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex->substr(i, 2), nullptr, 16)));
    }
    return "'sha256-" + core::encode_base64(bytes) + "'";
}

TEST(StartupPage, ComesFromTheAssetTableWithItsPolicy) {
    LauncherHome home;
    RunningLauncher launcher;
    const auto page = HeadlessPage::open(launcher.address());
    const auto response = page.get("/");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.get("content-type").value_or(""), "text/html");
    const auto policy = response.headers.get("content-security-policy").value_or("");
    EXPECT_NE(policy.find("default-src"), std::string::npos) << policy;
    EXPECT_NE(response.body.find("<div id=\"app\">"), std::string::npos);
    EXPECT_NE(response.body.find("/__ruvo/bridge.js"), std::string::npos);

    // The bundler names the script after its content: find it in the page.
    std::smatch script_name;
    ASSERT_TRUE(std::regex_search(response.body, script_name, std::regex(R"(/assets/index-[A-Za-z0-9_-]{8}\.js)")))
        << response.body;
    const auto script = page.get(script_name.str());
    EXPECT_EQ(script.status, 200);
    EXPECT_NE(policy.find(script_hash_source(script.body)), std::string::npos) << policy;
    // The entry imports the app's code, a chunk of its own, once the first screen has painted.
    std::smatch chunk_name;
    ASSERT_TRUE(std::regex_search(script.body, chunk_name, std::regex(R"(page-[A-Za-z0-9_-]{8}\.js)"))) << script.body;
    const auto chunk = page.get("/assets/" + chunk_name.str());
    EXPECT_EQ(chunk.status, 200);
    EXPECT_NE(chunk.body.find("get_settings"), std::string::npos);
}

TEST(StartupBridge, GetSettingsRoundTripsThroughTheDispatcher) {
    LauncherHome home;
    RunningLauncher launcher;
    const auto page = HeadlessPage::open(launcher.address());
    const auto response = page.call("get_settings");
    ASSERT_EQ(response.status, 200) << response.body;
    const auto settings = nlohmann::json::parse(response.body);
    EXPECT_EQ(settings.at("windows_autostart"), false);
    EXPECT_EQ(settings.at("app_icon"), "blue");
}

struct GateCase {
    const char* name;
    std::string command;
    bool foreign_origin;
    int status;
    std::string body;
    friend void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }
};

class StartupGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(StartupGate, AnswersAsTheConfigurationDecides) {
    LauncherHome home;
    RunningLauncher launcher;
    const auto page = HeadlessPage::open(launcher.address());
    const auto& c = GetParam();
    const auto response = page.call(c.command, "{}", "application/json", {}, c.foreign_origin ? "http://127.0.0.1:1" : "");
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StartupGate,
    ::testing::Values(
        GateCase{"program_command_from_foreign_origin", "get_settings", true, 400,
                 R"("Command get_settings not allowed by ACL")"},
        GateCase{"shell_command_without_grant", "plugin:window|set_fullscreen", false, 400,
                 R"("Command plugin:window|set_fullscreen not allowed by ACL")"},
        GateCase{"unknown_program_command", "get_nothing_at_all", false, 400,
                 R"("Command get_nothing_at_all not found")"},
        GateCase{"granted_shell_command", "plugin:app|version", false, 200, R"("0.19.3")"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(StartupSecondInstance, ShowsMainAndForwardsEveryLinkInOrder) {
    LauncherHome home;
    RunningLauncher first;
    ASSERT_TRUE(first.app().window("main")->hide());

    RunningLauncher second({"ruvo", "RudoVevuzeva://join/a", "--flag", "vosmarel://b", "ruvolauncher://c"});
    EXPECT_EQ(second.exit_code(), 0);

    ASSERT_TRUE(first.await_events("share-deeplink", 2));
    const auto links = first.events("share-deeplink");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].payload_json, R"("RudoVevuzeva://join/a")");
    EXPECT_EQ(links[1].payload_json, R"("vosmarel://b")");
    const auto state = first.app().window("main")->state();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->visible);
    EXPECT_TRUE(state->focused);
}

TEST(StartupLinks, OnlyLauncherLinksAreForwardedWithTheirCase) {
    LauncherHome home;
    RunningLauncher launcher;
    forward_launcher_links(launcher.app(), {"VOSMAREL://Up", "rudovevuzeva:/one-slash", "", "x rudovevuzeva://later",
                                            std::string("rudovevuzeva://bad-\xff", 20)});
    ASSERT_TRUE(launcher.await_events("share-deeplink", 2));
    const auto links = launcher.events("share-deeplink");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].payload_json, R"("VOSMAREL://Up")");
    EXPECT_EQ(links[1].payload_json, "\"rudovevuzeva://bad-\xef\xbf\xbd\"");
}

// A real server process that hears "stop" but runs on until the test kills it.
std::shared_ptr<test::AttachedServer> attach_stubborn_server(shell::App& app, const LauncherHome& home) {
    return test::AttachedServer::start(app.state<server::LocalServerState>(), home.root() / "servers-under-test",
                                       {.ignore_stop = true});
}

TEST(StartupExit, ClosingMainWaitsForARunningServer) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    std::shared_ptr<test::AttachedServer> server;
    RunningLauncher launcher({"ruvo"}, [&](shell::App& app) { server = attach_stubborn_server(app, home); });
    ASSERT_TRUE(server->wait_until_ready());
    ASSERT_TRUE(launcher.app().window("main")->close());
    ASSERT_TRUE(server->heard_stop());
    // The server still runs, so the exit cannot have gone on.
    EXPECT_FALSE(launcher.ended());
    EXPECT_TRUE(launcher.app().window("main"));
    EXPECT_EQ(server->stop_requests(), 1);

    server->kill();
    EXPECT_EQ(launcher.exit_code(), 0);
}

TEST(StartupExit, ASecondCloseWhileTheServerStopsExitsAtOnce) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    std::shared_ptr<test::AttachedServer> server;
    RunningLauncher launcher({"ruvo"}, [&](shell::App& app) { server = attach_stubborn_server(app, home); });
    ASSERT_TRUE(launcher.app().window("main")->close());
    ASSERT_TRUE(server->heard_stop());
    ASSERT_FALSE(launcher.ended());
    ASSERT_TRUE(launcher.app().window("main")->close());
    EXPECT_EQ(launcher.exit_code(std::chrono::seconds(10)), 0);
    EXPECT_FALSE(server->ended());
}

TEST(StartupExit, ClosingMainWithoutAServerExitsAtOnce) {
    LauncherHome home;
    RunningLauncher launcher;
    ASSERT_TRUE(launcher.app().window("main")->close());
    EXPECT_EQ(launcher.exit_code(std::chrono::seconds(10)), 0);
}

TEST(StartupExit, AnotherWindowClosesWithoutEndingTheLauncher) {
    LauncherHome home;
    RunningLauncher launcher;
    std::promise<bool> opened;
    launcher.app().run_on_main_thread([&] {
        opened.set_value(launcher.app().open_window({.label = "server-overview", .url = "index.html"}).has_value());
    });
    ASSERT_TRUE(opened.get_future().get());
    ASSERT_TRUE(launcher.app().window("server-overview")->close());
    EXPECT_TRUE(wait_until([&] { return !launcher.app().window("server-overview"); }));
    // Whatever the close set off on the main thread has run once this round trip returns.
    std::promise<void> round_trip;
    launcher.app().run_on_main_thread([&] { round_trip.set_value(); });
    round_trip.get_future().wait();
    EXPECT_FALSE(launcher.ended());
}

// An exit asked before the loop's first turn comes before every start-up step: none runs, the
// end goes through with its code, and nothing is left holding the application.
TEST(StartupExit, AnExitBeforeTheStartUpStepsEndsWithItsCodeAndRunsNoneOfThem) {
    LauncherHome home;
    std::weak_ptr<server::LocalServerState> state;
    RunningLauncher launcher({"ruvo"}, [&state](shell::App& app) {
        state = app.states().try_get<server::LocalServerState>();
        app.request_exit(7);
    });
    EXPECT_EQ(launcher.exit_code(std::chrono::seconds(30)), 7);
    EXPECT_TRUE(state.expired());
    // The media step would have made the folder of the default videos.
    EXPECT_FALSE(fs::exists(settings::launcher_data_dir(nullptr) / "default-videos"));
}

// Each exit stops the runtime that its start began: the next launcher's task commands still run,
// no task of an earlier one lives on, and the process ends without a fault.
TEST(StartupExit, TheLauncherStartsAndStopsTwentyTimesInOneProcess) {
    LauncherHome home;
    for (int round = 0; round < 20; ++round) {
        // A managed state goes with its application.
        std::weak_ptr<server::LocalServerState> state;
        RunningLauncher launcher({"ruvo"}, [&state](shell::App& app) {
            state = app.states().try_get<server::LocalServerState>();
        });
        const auto page = HeadlessPage::open(launcher.address());
        const auto listed = page.call("list_accounts");
        ASSERT_EQ(listed.status, 200) << "round " << round << ": " << listed.body;
        ASSERT_TRUE(launcher.app().window("main")->close());
        ASSERT_EQ(launcher.exit_code(std::chrono::seconds(30)), 0) << "round " << round;
        EXPECT_TRUE(state.expired()) << "round " << round << ": a task still holds the application";
    }
}

struct ExecutableRun {
    bool opened = false;  // the main window's address came
    // While the window was open: the executables of the started process and of its child.
    fs::path supervisor;
    fs::path application;
    platform::ExitStatus status = platform::ExitStatus::exited(-1);
    std::string errors;
};

fs::path executable_of(pid_t pid) {
    std::error_code error;
    return fs::read_symlink(fmt::format("/proc/{}/exe", pid), error);
}

// The real executable under its supervisor on the headless shell: once its main window is open,
// the page asks to exit with `code`.
ExecutableRun run_executable_until_exit(const LauncherHome& home, int code,
                                        const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    test::LauncherProcess launcher(home, extra);
    ExecutableRun run;
    const auto address = launcher.main_window();
    run.opened = !address.empty();
    if (run.opened) {
        run.supervisor = executable_of(launcher.supervisor());
        run.application = executable_of(launcher.application());
        try {
            const auto page = HeadlessPage::open(address);
            // The run may end before the answer is written; the code is what counts.
            (void)page.call("plugin:process|exit", fmt::format(R"({{"code":{}}})", code));
        } catch (const std::runtime_error&) {
        }
        if (const auto end = launcher.await_end(std::chrono::seconds(120))) run.status = *end;
    }
    run.errors = launcher.errors();
    return run;
}

TEST(StartupExecutable, ThePagesExitCodeReachesTheSupervisor) {
    LauncherHome home;
    const auto run = run_executable_until_exit(home, 7);
    ASSERT_TRUE(run.opened) << run.errors;
    EXPECT_EQ(run.status, platform::ExitStatus::exited(7)) << run.errors;
}

TEST(StartupExecutable, SupervisesFromTheSmallExecutableBesideIt) {
    LauncherHome home;
    const auto run = run_executable_until_exit(home, 0);
    ASSERT_TRUE(run.opened) << run.errors;
    const fs::path launcher = fs::canonical(RUVO_EXECUTABLE);
    EXPECT_EQ(run.supervisor, launcher.parent_path() / "ruvo-supervisor");
    EXPECT_EQ(run.application, launcher);
    EXPECT_EQ(run.status, platform::ExitStatus::exited(0)) << run.errors;
}

// The first child of `pid` (the supervisor's application); -1 when it has none.
pid_t first_child_of(pid_t pid) {
    std::ifstream children(fmt::format("/proc/{0}/task/{0}/children", pid));
    pid_t child = -1;
    children >> child;
    return child;
}

// A log line is in the pipe as soon as it is printed: a launcher killed right after the game's
// LAN report still has the proxy's line in what it wrote.
TEST(StartupExecutable, ALogLineSurvivesAKillRightAfterIt) {
    LauncherHome home;
    const std::string port = std::to_string(test::pick_free_loopback_port());
    platform::Command command;
    command.program = RUVO_EXECUTABLE;
    command.environment.set("RUVO_SHELL", "headless");
    command.environment.unset("RUVO_CRASH_SUPERVISOR");
    command.environment.set("RUVO_IPC_PORT", port);
    for (const auto& [name, value] : home.variables()) command.environment.set(name, value);
    command.stdout_mode = platform::Stdio::pipe;
    command.stderr_mode = platform::Stdio::pipe;
    auto child = platform::spawn(command);
    ASSERT_TRUE(child) << child.error();
    std::mutex mutex;
    std::vector<std::string> lines;
    std::promise<void> opened;
    std::thread streamer([&] {
        bool seen = false;
        (void)platform::stream_lines(*child,
                                     {.on_stdout_line =
                                          [&](std::string_view line) {
                                              std::lock_guard lock(mutex);
                                              lines.emplace_back(line);
                                              if (line.starts_with("RUVO_SHELL window main ") && !std::exchange(seen, true)) opened.set_value();
                                          },
                                      .on_stderr_line = [](std::string_view) {}},
                                     std::chrono::seconds(120));
    });
    const bool window_open = opened.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    std::string answer;
    const bool reported = window_open && wait_until([&] {
        answer = test::run_tool({"curl", "-s", "-w", " %{http_code}", "-H", "Content-Type: application/json", "--data",
                                 R"({"port":25571,"world_name":"Island"})", "http://127.0.0.1:" + port + "/lan"})
                     .output;
        return answer.ends_with(" 200");  // the receiver starts on its own task
    });
    // The application first, so that nothing of it can end in order.
    const pid_t application = first_child_of(child->pid());
    if (application > 0) ::kill(application, SIGKILL);
    (void)child->kill();
    streamer.join();
    ASSERT_TRUE(window_open);
    ASSERT_TRUE(reported) << answer;
    std::lock_guard lock(mutex);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Host TCP Proxy] Stored Minecraft LAN port: 25571"), lines.end())
        << fmt::format("{}", fmt::join(lines, "\n"));
}

// Links cannot be registered when the data folder is a file; the start goes on all the same.
TEST(StartupExecutable, AFailedLinkRegistrationIsReportedAndTheStartGoesOn) {
    LauncherHome home;
    const auto blocked = home.root() / "data-is-a-file";
    std::ofstream(blocked) << "x";
    const auto run = run_executable_until_exit(home, 0, {{"XDG_DATA_HOME", blocked.string()}});
    ASSERT_TRUE(run.opened) << run.errors;
    EXPECT_EQ(run.status, platform::ExitStatus::exited(0)) << run.errors;
    EXPECT_NE(run.errors.find("[RUVO] Could not register rudovevuzeva:// links: "), std::string::npos) << run.errors;
}

// A record the launcher refuses ends it before anything starts: no supervisor, window, listener
// or file in the home, one line on stderr naming the field, and the code of a refused record.
TEST(StartupExecutable, AnEndpointsRecordItRefusesStartsNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"relay": "https://127.0.0.1:9"})", "\"relay\": "},
        {R"({"maker_api": "wss://127.0.0.1:9"})", "\"maker_api\": "},
        {R"({"hosting_name_server": "ns.ruvo.test"})", "\"hosting_name_server\" must be an IPv4 address."},
        {R"({"relays": "wss://127.0.0.1:9"})", "unknown key \"relays\"."},
    };
    for (const auto& [record, named] : cases) {
        LauncherHome home;
        const auto file = home.root() / "endpoints.json";
        std::ofstream(file) << record;
        platform::Command command;
        command.program = RUVO_EXECUTABLE;
        command.environment.set("RUVO_SHELL", "headless");
        command.environment.unset("RUVO_CRASH_SUPERVISOR");
        command.environment.set("RUVO_ENDPOINTS", file.string());
        for (const auto& [name, value] : home.variables()) command.environment.set(name, value);
        command.stdout_mode = command.stderr_mode = platform::Stdio::pipe;
        command.stdin_mode = platform::Stdio::null;
        auto child = platform::spawn(command);
        ASSERT_TRUE(child) << child.error();
        std::string out;
        std::vector<std::string> errors;
        const auto end = platform::stream_lines(*child,
                                                {.on_stdout_line = [&](std::string_view line) { out += std::string(line) + "\n"; },
                                                 .on_stderr_line = [&](std::string_view line) { errors.emplace_back(line); }},
                                                std::chrono::seconds(60));
        ASSERT_TRUE(end) << end.error();
        EXPECT_EQ(end->status, platform::ExitStatus::exited(core::http::endpoints_refused_exit_code)) << record;
        EXPECT_EQ(out, "") << record;  // a window would have named its address here
        ASSERT_EQ(errors.size(), 1u) << record;
        EXPECT_TRUE(errors[0].starts_with("[RUVO] RUVO_ENDPOINTS refused: ")) << errors[0];
        EXPECT_NE(errors[0].find(named), std::string::npos) << errors[0];
        for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
            EXPECT_TRUE(entry.is_directory() || entry.path() == file) << entry.path();
        }
    }
}

// The first presence messages follow hide_presence. The test holds the presence channel, so the
// launcher's own presence start finds it taken and the messages come here.
TEST(StartupPresence, TheFirstMessagesFollowTheHiddenSetting) {
    using social::PresenceCommand;
    const struct {
        bool hidden;
        std::vector<PresenceCommand> expected;
    } cases[] = {{true, {social::SetHidden{true}, social::ClearActivity{}}},
                 {false, {social::SetHidden{false}, social::SetActivity{"In Launcher", ""}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        LauncherHome home;
        const auto file = settings::settings_file_path(nullptr);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << fmt::format(R"({{"ram_gb":4,"hide_presence":{}}})", c.hidden);
        auto receiver = social::open_presence_channel();
        ASSERT_TRUE(receiver);
        {
            RunningLauncher launcher;
        }
        std::vector<PresenceCommand> got;
        while (auto message = receiver->receive(std::chrono::milliseconds(200))) got.push_back(*message);
        ASSERT_GE(got.size(), c.expected.size());
        EXPECT_EQ(std::vector<PresenceCommand>(got.begin(), got.begin() + c.expected.size()), c.expected);
        EXPECT_TRUE(std::holds_alternative<social::Shutdown>(got.back())) << "the final exit shuts presence down";
    }
}

}  // namespace
}  // namespace ruvo::app

// launch_minecraft through the real dispatcher, end to end: a loopback fake of the game's file
// hosts serving the published 1.20.1 record with generated libraries and assets, the machine's
// Java 17, and a compiled stand-in for the client jar that records its command line.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "commands/dispatch.hpp"
#include "core/folders.hpp"
#include "launch/basics/preparation.hpp"
#include "launch/game_process.hpp"
#include "launch/game_running.hpp"
#include "launch/launch_pipeline.hpp"
#include "platform/process_output.hpp"
#include "support/fake_game.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::launch::end_to_end {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Both the id of the account stored in SetUp and the accountId that launch_args sends; the two
// must agree, since an id with no stored account is refused.
constexpr std::string_view player_uuid = "0123456789abcdef0123456789abcdef";
// The cold launch test searches for this text: it must occur once on the game's command line and
// in no log line.
constexpr std::string_view access_token = "mc-access-token-for-the-test";

// Whether a stand-in game of this test runs: its command line names the test's own home, so
// games of tests running beside it do not count.
bool stand_in_game_runs(const fs::path& home) {
    // pgrep -f matches against whole command lines, so a game counts as soon as the home path
    // occurs in one of its arguments.
    auto ran = platform::run_to_completion(platform::Command{.program = "pgrep", .args = {"-f", home.string()}});
    // pgrep exits with 0 only when something matched. If it could not be run at all the answer is
    // also false, which ends the waiting loops at once.
    return ran && ran->status.is_success();
}

// Commands go through the real dispatcher while events land in a recording app handle. The members
// are built in declaration order, so the environment already points into the temp folder when the
// app handle is made.
class LaunchEndToEnd : public test::TempDirTest {
protected:
    // A skip returns from here with `mojang` and `endpoints` still null. googletest calls TearDown
    // even then, so TearDown may use only `app` and `home`.
    void SetUp() override {
        if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        mojang = std::make_unique<test::FakeMojangServices>(test::FakeMojangOptions{.client_jar = test::fake_game_jar()});
        // Closing comes first and the fake's own addresses are filled in after it; the other way
        // round the fake would be closed too. A request to a host that the fake does not serve
        // then fails instead of reaching the network.
        endpoints = std::make_unique<test::ScopedEndpoints>([&](core::http::Endpoints& record) {
            test::close_every_endpoint(record);
            mojang->apply_to(record);
        });
        // The expiry lies 86400 seconds, one day, after now, so the stored access token stays
        // current for the whole test.
        accounts::StoredAccount account{.id = std::string(player_uuid),
                                        .username = "Tester",
                                        .msa_refresh_token = "msa-refresh-token",
                                        .mc_access_token = std::string(access_token),
                                        .expires_at = std::chrono::duration_cast<std::chrono::seconds>(
                                                          std::chrono::system_clock::now().time_since_epoch())
                                                          .count() +
                                                      86400};
        ASSERT_TRUE(accounts::store_signed_in_account(app.get(), account, accounts::SignedInAccount::make_active));
    }

    void TearDown() override {
        (void)kill_minecraft(*app);
        // The game must be gone before the temp folder is removed, because it writes its files
        // below it.
        wait_for_game_end();
    }

    void wait_for_game_end() const {
        // At most 300 pauses of 100 ms, about 30 s plus the time pgrep takes. Running out of turns
        // is not reported; the caller simply goes on.
        for (int i = 0; i < 300 && stand_in_game_runs(home); ++i) std::this_thread::sleep_for(100ms);
    }

    // Starts a command and returns without waiting, which lets a test act while a launch is still
    // being prepared. `call` is the blocking form.
    std::future<commands::Answer> dispatch(std::string name, Json args) {
        // Shared, because the answer may come long after this method has returned and the callback
        // must keep the promise alive until then.
        auto promise = std::make_shared<std::promise<commands::Answer>>();
        auto future = promise->get_future();
        // Each call gets managed states of its own, so whatever one command remembers for the next
        // cannot travel through them.
        commands::CommandCall call{
            std::move(name), std::move(args), {},
            commands::CallContext{app, main_window, std::make_shared<core::ManagedStates>()},
            commands::AnswerChannel([promise](commands::Answer answer) { promise->set_value(std::move(answer)); })};
        // An unknown command would leave the future waiting for good, so it gets a failed answer
        // here. A promise takes one value only: a second set_value throws.
        if (!commands::dispatch_command(call)) promise->set_value({false, "not handled"});
        return future;
    }

    // The wait is bounded so that a hung launch fails its test with a text. `get` empties the
    // future, so an answer can be fetched once per dispatch.
    static commands::Answer answer_of(std::future<commands::Answer>& pending) {
        if (pending.wait_for(180s) != std::future_status::ready) return {false, "no answer within 180 s"};
        return pending.get();
    }

    commands::Answer call(std::string name, Json args) {
        auto pending = dispatch(std::move(name), std::move(args));
        return answer_of(pending);
    }

    Json launch_args() const {
        // Null for both the mods folder and the loader asks for plain Minecraft. Tests that need
        // other arguments change their own copy.
        return Json{{"accountId", player_uuid}, {"versionId", "1.20.1"}, {"modsDir", nullptr}, {"modLoader", nullptr}};
    }

    // The rejection value of a failed launch.
    static Json failure(const commands::Answer& answer) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in
        // a function that returns Json. The `false` below turns parse exceptions off: text that is
        // not JSON gives a discarded value.
        EXPECT_FALSE(answer.ok) << answer.value;
        return Json::parse(answer.json(), nullptr, false);
    }

    std::vector<Json> progress_events() const {
        std::vector<Json> found;
        for (const auto& event : app->events()) {
            if (event.name == "launch:progress") found.push_back(Json::parse(event.payload_json));
        }
        return found;
    }

    std::vector<std::string> log_lines() const {
        std::vector<std::string> found;
        for (const auto& event : app->events()) {
            // The payload is a JSON string, quotes and escapes included, so it is parsed to get
            // the plain line.
            if (event.name == "launch:log") found.push_back(Json::parse(event.payload_json).get<std::string>());
        }
        return found;
    }

    bool logged(std::string_view line) const {
        // The list needs a name: searching the temporary directly would give an iterator into a
        // list that is already gone. The comparison takes whole lines, so leading spaces count.
        const auto lines = log_lines();
        return std::ranges::find(lines, line) != lines.end();
    }

    // Looks through everything recorded so far on each turn, so an event sent before the call is
    // found too. A test that wants a fresh one must clear the events first. Gives nullopt once the
    // limit has passed.
    std::optional<test::RecordedEvent> wait_for_event(std::string_view name, std::chrono::seconds limit = 60s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& event : app->events()) {
                if (event.name == name) return event;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    // Leftovers of interrupted work anywhere below the home.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        std::error_code error;
        // The error code forms do not throw: a missing home gives an empty walk, and a failing
        // step ends it with what was found until then.
        for (fs::recursive_directory_iterator it(home, error), end; it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // The first two marks may stand anywhere in a name, while the Java one needs both
            // ends: ".java-21.installing" counts, ".java-21" does not.
            if (name.find(".part-") != std::string::npos || name.find(".extract-") != std::string::npos ||
                (name.starts_with(".java-") && name.ends_with(".installing"))) {
                found.push_back(it->path().string());
            }
        }
        return found;
    }

    fs::path home = temp / "home";
    // Declared after `home`, whose path it reads, and before `app`, so that code looking up the
    // user's folders finds the temp ones.
    test::ScopedEnvSet env{{"APPDATA", home.c_str()}, {"HOME", home.c_str()}, {"LOCALAPPDATA", home.c_str()},
                           {"USERPROFILE", home.c_str()}, {"XDG_CONFIG_HOME", (temp / "config").c_str()}};
    fs::path app_data = home / "RUVO";
    fs::path game_dir = home / ".minecraft";
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(app_data);
    std::shared_ptr<test::RecordingWindow> main_window = app->open_window("main");
    std::unique_ptr<test::FakeMojangServices> mojang;
    // Declared after `mojang` and so destroyed before it: the endpoints stop naming the fake while
    // it still exists.
    std::unique_ptr<test::ScopedEndpoints> endpoints;
};

TEST_F(LaunchEndToEnd, AColdLaunchStartsTheGameAndAWarmOneAsksOnlyForTheManifest) {
    const commands::Answer started = call("launch_minecraft", launch_args());
    ASSERT_TRUE(started.ok) << started.value;
    EXPECT_EQ(started.value, "null");

    const auto cmdline = test::wait_for_fake_game_cmdline(game_dir);
    ASSERT_FALSE(cmdline.empty()) << "the game saved no command line";
    EXPECT_NE(std::ranges::find(cmdline, "net.minecraft.client.main.Main"), cmdline.end());
    // The two assertions below must pass before `cp[1]` is read; with "-cp" missing or last there
    // is no such element.
    const auto cp = std::ranges::find(cmdline, "-cp");
    ASSERT_NE(cp, cmdline.end());
    ASSERT_NE(cp + 1, cmdline.end());
    const std::string client_jar = (app_data / "versions/1.20.1/1.20.1.jar").string();
    // The colon in front shows that the client jar is the last class path entry and that at least
    // one library comes before it.
    EXPECT_TRUE(cp[1].ends_with(":" + client_jar)) << cp[1];
    EXPECT_EQ(std::ranges::count(cmdline, std::string(access_token)), 1);

    const auto progress = progress_events();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().dump(), R"({"message":"Loading version manifest...","progress":0.01})");
    EXPECT_EQ(progress.back().dump(), R"({"message":"Minecraft started!","progress":1.0})");
    // Only the stage messages are listed; others, sent within a stage, are filtered out below. As
    // the filtered list must equal this one, a stage that is missing, repeated or out of order
    // fails the test.
    const std::vector<std::string> table = {"Loading version manifest...", "Loading version 1.20.1...",
                                            "Downloading Minecraft 1.20.1.jar...", "Checking libraries...",
                                            "Loading asset index...", "Searching for Java...",
                                            "Starting Minecraft...", "Minecraft started!"};
    std::vector<std::string> stage_messages;
    float last = 0.0F;
    for (const auto& event : progress) {
        const auto message = event["message"].get<std::string>();
        if (std::ranges::find(table, message) != table.end()) stage_messages.push_back(message);
        // Progress may stand still but not fall. The 1e-6 allows for float rounding: after 0.5
        // another 0.5 passes, 0.4 does not.
        EXPECT_GE(event["progress"].get<float>() + 1e-6F, last) << event.dump();
        last = event["progress"].get<float>();
    }
    EXPECT_EQ(stage_messages, table);

    const auto lines = log_lines();
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) {
        return line.find(access_token) != std::string::npos;
    }));
    // Together with the check above: the argument that carries the token is still logged, with its
    // value masked, and not left out.
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) { return line.ends_with("] <redacted>"); }));
    EXPECT_TRUE(logged("  OS:         linux (unix)"));
    // Both numbers follow from the libraries and rules in the served 1.20.1 record, so another
    // record needs other numbers.
    EXPECT_TRUE(logged("  OS='linux': 52 of 88 libraries active"));

    EXPECT_EQ(call("get_minecraft_running", Json::object()).value, "true");
    const auto exited = wait_for_event("minecraft:exit");
    ASSERT_TRUE(exited) << "no minecraft:exit";
    EXPECT_EQ(exited->payload_json, "null");
    EXPECT_EQ(call("get_minecraft_running", Json::object()).value, "false");

    // Both records are emptied so that the checks below see the second launch alone.
    mojang->clear_journal();
    app->clear_events();
    const commands::Answer again = call("launch_minecraft", launch_args());
    ASSERT_TRUE(again.ok) << again.value;
    // The full list is compared, so a single further request, even for the version record or the
    // asset index, fails the test.
    EXPECT_EQ(mojang->request_paths(), std::vector<std::string>{test::FakeMojangServices::manifest_path()});
    EXPECT_TRUE(logged("  Status: cached"));
    EXPECT_TRUE(logged("  All assets cached"));
}

TEST_F(LaunchEndToEnd, ASecondLaunchIsRefusedWhileOneIsPreparedAndWhileTheGameRuns) {
    // Holding the manifest, the first thing a launch asks for, keeps the first launch in
    // preparation for as long as the test needs.
    mojang->hold(test::FakeMojangServices::manifest_path());
    auto first = dispatch("launch_minecraft", launch_args());
    ASSERT_TRUE(mojang->wait_until_held(test::FakeMojangServices::manifest_path()));
    const Json refused = failure(call("launch_minecraft", launch_args()));
    EXPECT_EQ(refused["message"], std::string(already_preparing_text));
    mojang->release(test::FakeMojangServices::manifest_path());
    const commands::Answer started = answer_of(first);
    ASSERT_TRUE(started.ok) << started.value;

    // The game reads these properties when it starts, so they are written before the next launch.
    // A life of 60000 ms leaves ample time to try another launch while it runs; the first game is
    // ended because it began without them.
    test::write_fake_game_properties(game_dir, {.exit_code = 0, .live_ms = 60000});
    (void)kill_minecraft(*app);
    wait_for_game_end();
    ASSERT_TRUE(call("launch_minecraft", launch_args()).ok);
    const Json running = failure(call("launch_minecraft", launch_args()));
    EXPECT_EQ(running["message"], std::string(already_running_text));
    // The refused launch must not leave the flag set, or later launches would be turned away as
    // well.
    EXPECT_FALSE(LAUNCH_IN_PROGRESS.load());
}

TEST_F(LaunchEndToEnd, AnUnknownAccountAndAStaleGenerationAreRefused) {
    Json args = launch_args();
    args["accountId"] = "someone-else";
    const Json unknown = failure(call("launch_minecraft", args));
    EXPECT_EQ(unknown["message"], std::string(launch_account_missing_text));
    EXPECT_EQ(unknown["version_id"], "1.20.1");

    args = launch_args();
    // One above the current generation: a number that differs from the current one is refused, not
    // only a lower one.
    args["preparationGeneration"] = current_preparation_generation() + 1;
    const commands::Answer stale = call("launch_minecraft", args);
    EXPECT_FALSE(stale.ok);
    // The payload is compared as text, which fixes the key order and the empty lists as well as
    // the message.
    EXPECT_EQ(stale.json(),
              R"({"analysis":{"detail":"Preparation was stopped.","suggestions":[],"title":"Start cancelled"},)"
              R"("logs":[],"message":"LAUNCH_CANCELLED","version_id":"1.20.1"})");
}

TEST_F(LaunchEndToEnd, AGameExitingAtOnceEndsTheLaunchWithItsCodeAndLastLines) {
    // With a life of 0 ms the game is gone while the launch is still watching its start, so the
    // exit becomes the launch's failure and not a later event.
    test::write_fake_game_properties(game_dir, {.exit_code = 3, .live_ms = 0});
    const Json failed = failure(call("launch_minecraft", launch_args()));
    const std::string message = failed["message"].get<std::string>();
    EXPECT_TRUE(message.starts_with("Java exited during Minecraft startup (exit code: 3).\n\n")) << message;
    EXPECT_FALSE(MINECRAFT_RUNNING.load());
    // The last log entry repeats the whole message, the quoted game output included.
    EXPECT_EQ(failed["logs"].back(), "[ERROR] " + message);
}

TEST_F(LaunchEndToEnd, AnAssetHashThatIsNoDigestFailsBeforeAnyAssetIsFetched) {
    // The added entry has 7 characters with path steps in place of 40 hex digits. The other
    // entries stay valid, so fetching could begin if hashes were checked one at a time.
    mojang->edit_asset_index("1.20.1", [](Json& index) {
        index["objects"]["evil"] = Json{{"hash", "../../x"}, {"size", 1}};
    });
    const Json failed = failure(call("launch_minecraft", launch_args()));
    EXPECT_EQ(failed["message"], "Invalid asset hash in Mojang index: '../../x'");
    const auto index = mojang->asset_index("1.20.1");
    for (const auto& path : mojang->request_paths()) {
        for (const auto& [name, object] : index["objects"].items()) {
            // The bad entry has no object path to compare with. Each remaining asset is checked
            // against each request.
            if (name == "evil") continue;
            EXPECT_NE(path, test::FakeMojangServices::asset_object_path(object["hash"].get<std::string>()))
                << "an asset was fetched";
        }
    }
}

// Where the launch is stopped: a held request, or the start check's wait.
struct CancelPoint {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::function<std::string(const test::FakeMojangServices&)> held_path;  // empty: the 1.5 s wait
};

class LaunchCancel : public LaunchEndToEnd, public ::testing::WithParamInterface<CancelPoint> {};

TEST_P(LaunchCancel, StopsWithTheCancelledPayloadLeavingNoGameAndNoPartialFile) {
    const auto& point = GetParam();
    std::string held;
    // An empty std::function converts to false. The hold is set before the launch is dispatched;
    // set later, the request could slip past it.
    if (point.held_path) {
        held = point.held_path(*mojang);
        mojang->hold(held);
    }
    auto launching = dispatch("launch_minecraft", launch_args());
    if (!held.empty()) {
        ASSERT_TRUE(mojang->wait_until_held(held)) << held;
    } else {
        // Nothing is requested at this stage, so the log shows when the launch gets there. Up to
        // 1200 turns of 25 ms, 30 s, after which the cancel is sent anyway.
        for (int i = 0; i < 1200 && !std::ranges::any_of(log_lines(), [](const std::string& line) {
                 return line.starts_with("  Launching: ");
             });
             ++i) {
            std::this_thread::sleep_for(25ms);
        }
    }
    const commands::Answer cancelled = call("cancel_launch_preparation", Json::object());
    EXPECT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.value, "null");
    // The answer is awaited while the request is still held, so the launch must end through the
    // cancel and not through a reply. The release comes later, and the next launch needs it to get
    // past the same path.
    const Json payload = failure(answer_of(launching));
    EXPECT_EQ(payload["message"], "LAUNCH_CANCELLED");
    EXPECT_EQ(payload["analysis"]["title"], "Start cancelled");
    if (!held.empty()) mojang->release(held);

    EXPECT_FALSE(stand_in_game_runs(home));
    EXPECT_FALSE(MINECRAFT_RUNNING.load());
    EXPECT_FALSE(LAUNCH_IN_PROGRESS.load());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // A cancel applies to one launch only: the next one goes through with no reset in between.
    const commands::Answer next = call("launch_minecraft", launch_args());
    EXPECT_TRUE(next.ok) << next.value;
}

std::string first_library_path(const test::FakeMojangServices& fake) {
    const auto record = fake.version_record("1.20.1");
    for (const auto& library : record["libraries"]) {
        // The presence checks come first, as reading an absent key of a const object is undefined.
        // A library without rules is wanted on every system, so its download is sure to be asked
        // for.
        if (library.contains("downloads") && library["downloads"].contains("artifact") &&
            !library.contains("rules")) {
            return test::FakeMojangServices::library_path(library["downloads"]["artifact"]["path"].get<std::string>());
        }
    }
    return {};
}

std::string first_asset_path(const test::FakeMojangServices& fake) {
    const auto index = fake.asset_index("1.20.1");
    // The first object in the index's own order, which therefore must not be empty.
    return test::FakeMojangServices::asset_object_path(index["objects"].begin().value()["hash"].get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Points, LaunchCancel,
    ::testing::Values(
        CancelPoint{"VersionRecord", [](const auto& fake) { return fake.version_path("1.20.1"); }},
        CancelPoint{"ClientJar", [](const auto& fake) { return fake.client_jar_path("1.20.1"); }},
        CancelPoint{"Library", first_library_path}, CancelPoint{"Asset", first_asset_path},
        CancelPoint{"StartCheckWait", {}}),
    [](const ::testing::TestParamInfo<CancelPoint>& point) { return point.param.name; });

}  // namespace ruvo::launch::end_to_end

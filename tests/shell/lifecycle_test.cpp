// Start-up order, exit requests held back by the run-event hook, close requests, second starts.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "page_client.hpp"
#include "shell/plugins.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace {

// Takes headless shells from build to exit and checks the order of what happens between. Tests
// hand their hooks over in HarnessOptions: customize shapes the builder before the app is built,
// and on_run_event sees the loop's events and can hold an exit back. Hooks run beside the test's
// thread, so shared values sit behind a mutex, atomic or promise, or are read once the hooks are
// done, often after exit_code() has returned. Values the hooks capture by reference are declared
// ahead of the harness, so that they outlive it; new tests have to keep that order.
struct First {
    static constexpr std::string_view managed_state_name = "First";
};
struct Second {};

TEST(Lifecycle, PluginsAndStatesInRegistrationOrderAndWindowsBeforeTheSetupHook) {
    std::vector<std::string> seen_in_setup;
    HarnessOptions options;
    options.customize = [&](shell::AppBuilder& builder) {
        builder.plugin(shell::opener()).plugin(shell::dialogs()).plugin(shell::process()).plugin(shell::prevent_default());
        // The repeated First must not add a third entry: the order expected below is First,
        // Second.
        builder.manage(std::make_shared<First>()).manage(std::make_shared<Second>()).manage(std::make_shared<First>());
        builder.setup([&](shell::App& app) {
            seen_in_setup = app.window_labels();
            return Result<void>{};
        });
    };
    HeadlessHarness harness(options);
    EXPECT_EQ(harness.app().plugin_names(), (std::vector<std::string>{"opener", "dialog", "process", "prevent-default"}));
    EXPECT_EQ(harness.app().states().order(), (std::vector<std::type_index>{typeid(First), typeid(Second)}));
    // Commands get the named ones, the first registration of each.
    const auto command_states = harness.app().states().command_states();
    EXPECT_EQ(command_states->get<First>(), harness.app().states().try_get<First>());
    EXPECT_EQ(seen_in_setup, std::vector<std::string>{"main"});
}

// The start-up work the first screen does not need runs inside the loop, after build; a page's
// call made meanwhile is answered once the last step has run, never refused.
TEST(Lifecycle, StepsInTheLoopRunInOrderAndCallsAndStartTasksWaitForTheLast) {
    std::mutex mutex;
    std::vector<std::string> log;
    const auto note = [&](std::string line) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(line));
    };
    std::promise<void> release;
    // Shared because the step captures it by copy, which a plain future does not allow.
    auto released = release.get_future().share();
    TableSink* sink = nullptr;  // set before the first step is released
    HarnessOptions options;
    options.customize = [&](shell::AppBuilder& builder) {
        builder.setup_in_loop({
            [&, released](shell::App& app) {
                note(app.on_main_thread() ? "one on the main thread" : "one elsewhere");
                // Registered before the wait, yet expected in the log only after step two: start
                // tasks run once the last step is done.
                app.when_started([&] { note("started"); });
                released.wait();
            },
            [&](shell::App&) { note("two, calls routed: " + std::to_string(sink->names().size())); },
        });
    };
    HeadlessHarness harness(options);
    sink = &harness.sink();
    // Not harness.address(), which waits for the main thread the first step holds.
    const auto address = harness.app().page_address("main");
    ASSERT_TRUE(address);
    const PageClient page{HeadlessPage::open(*address)};
    // The answer comes only after the last step, so the call blocks and needs a thread of its own
    // while the test lets the first step go.
    std::thread caller([&] {
        const auto answer = page.call("greet", R"({"name":"early"})", "application/json");
        note(std::to_string(answer.status) + " " + answer.body);
    });
    // Also publishes sink to step two: the pointer is set before set_value() and read after the
    // wait returns. The call may arrive before or after this point; either way step two has to
    // count 0 routed calls.
    release.set_value();
    caller.join();
    std::lock_guard lock(mutex);
    EXPECT_EQ(log, (std::vector<std::string>{"one on the main thread", "two, calls routed: 0", "started",
                                             R"(200 "hello early")"}));
}

TEST(Lifecycle, AnExitDuringTheStepsLeavesTheRestAndTheStartTasksUnrun) {
    std::atomic<bool> second_ran{false};
    std::atomic<bool> start_task_ran{false};
    HarnessOptions options;
    options.customize = [&](shell::AppBuilder& builder) {
        builder.setup_in_loop({
            [&](shell::App& app) {
                app.when_started([&] { start_task_ran = true; });
                // Asked from inside the first step, with the second already registered: the exit
                // has to stop the rest of the list, not just the start tasks.
                app.request_exit(4);
            },
            [&](shell::App&) { second_ran = true; },
        });
    };
    HeadlessHarness harness(options);
    // Asked first because it waits for the end of the run; before that, false flags would prove
    // nothing.
    EXPECT_EQ(harness.exit_code(), 4);
    EXPECT_FALSE(second_ran);
    EXPECT_FALSE(start_task_ran);
}

// Steps told to wait for a page: none runs while the page loads, its first call starts them, and
// that call is still answered only after the last.
TEST(Lifecycle, StepsWaitingForAPageStartWithItsFirstCallWhichWaitsForThem) {
    std::mutex mutex;
    std::vector<std::string> log;
    const auto note = [&](std::string line) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(line));
    };
    std::promise<void> ready;
    HarnessOptions options;
    // Far longer than the test takes, so only the page's call can start the steps.
    options.steps_wait_for_page = std::chrono::minutes(10);
    options.on_run_event = [&](shell::App&, shell::RunEvent& event) {
        if (event.kind == shell::RunEvent::Kind::ready) ready.set_value();
    };
    options.customize = [&](shell::AppBuilder& builder) {
        builder.setup_in_loop({
            [&](shell::App&) { note("one"); },
            [&](shell::App&) { note("two"); },
        });
    };
    HeadlessHarness harness(options);
    // Steps started with the loop would be queued before this round trip, behind the ready event.
    ready.get_future().wait();
    const PageClient page{HeadlessPage::open(harness.address())};
    {
        // The inner scope gives the mutex back before the call: the steps log through the same
        // mutex, and a lock held here would keep them from finishing while the call waits for
        // them.
        std::lock_guard lock(mutex);
        EXPECT_TRUE(log.empty()) << log.front();
    }
    const auto answer = page.call("greet", R"({"name":"first"})", "application/json");
    note(std::to_string(answer.status) + " " + answer.body);
    std::lock_guard lock(mutex);
    EXPECT_EQ(log, (std::vector<std::string>{"one", "two", R"(200 "hello first")"}));
}

// A page that never calls (hidden, failed, without the bridge) still gets the steps after the wait.
TEST(Lifecycle, StepsWaitingForAPageThatNeverCallsStartAfterTheWait) {
    std::atomic<bool> step_ran{false};
    std::atomic<bool> start_task_ran{false};
    HarnessOptions options;
    options.steps_wait_for_page = std::chrono::milliseconds(20);
    options.customize = [&](shell::AppBuilder& builder) {
        builder.setup_in_loop({[&](shell::App& app) {
            step_ran = true;
            app.when_started([&] { start_task_ran = true; });
        }});
    };
    HeadlessHarness harness(options);
    // Waits for the start task, which runs after the step, so step_ran needs no wait of its own.
    EXPECT_TRUE(wait_until([&] { return start_task_ran.load(); }));
    EXPECT_TRUE(step_ran);
}

// An exit while the steps still wait ends at once: the wait is not sat out and nothing runs.
TEST(Lifecycle, AnExitWhileTheStepsWaitForAPageEndsAtOnceWithNoneRun) {
    std::atomic<bool> step_ran{false};
    HarnessOptions options;
    options.steps_wait_for_page = std::chrono::minutes(10);
    options.customize = [&](shell::AppBuilder& builder) {
        builder.setup_in_loop({[&](shell::App&) { step_ran = true; }});
    };
    HeadlessHarness harness(options);
    harness.app().request_exit(5);
    EXPECT_EQ(harness.exit_code(), 5);
    EXPECT_FALSE(step_ran);
}

TEST(Lifecycle, FailingSetupHookFailsTheBuild) {
    HarnessOptions options;
    options.customize = [](shell::AppBuilder& builder) {
        builder.setup([](shell::App&) -> Result<void> { return fail("setup went wrong"); });
    };
    // The braces matter: with round ones the statement would declare a new harness named options,
    // built with defaults, and nothing would throw.
    EXPECT_THROW(HeadlessHarness{options}, std::runtime_error);
}

TEST(Lifecycle, ExitRequestHeldBackByTheRunHookThenCompletedWithItsCode) {
    std::mutex mutex;
    std::vector<std::string> log;
    HarnessOptions options;
    options.on_run_event = [&](shell::App&, shell::RunEvent& event) {
        std::lock_guard lock(mutex);
        if (event.kind == shell::RunEvent::Kind::exit_requested) {
            log.push_back("requested " + std::to_string(event.code.value_or(-1)));
            // The entry was just added, so the size is 1 for the first request alone: code 3 is
            // held back, code 7 finds a size of 2 and goes through.
            if (log.size() == 1) event.prevent_exit();
        } else if (event.kind == shell::RunEvent::Kind::exit) {
            log.push_back("exit " + std::to_string(event.code.value_or(-1)));
        }
    };
    HeadlessHarness harness(options);
    harness.app().request_exit(3);
    harness.app().request_exit(7);
    EXPECT_EQ(harness.exit_code(), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"requested 3", "requested 7", "exit 7"}));
}

TEST(Lifecycle, CloseRequestOfMainCanBePreventedAndTheLastWindowEndsTheRun) {
    std::atomic<int> close_requests{0};
    std::vector<std::optional<int>> exit_codes;
    HarnessOptions options;
    options.customize = [&](shell::AppBuilder& builder) {
        builder.on_window_event([&](shell::Window&, shell::WindowEvent& event) {
            // The kind is tested first so that other events leave the counter alone. The first
            // close finds 0 and is prevented, the second finds 1 and goes on.
            if (event.kind == shell::WindowEvent::Kind::close_requested && close_requests++ == 0) event.prevent_close();
        });
    };
    options.on_run_event = [&](shell::App&, shell::RunEvent& event) {
        if (event.kind == shell::RunEvent::Kind::exit_requested) exit_codes.push_back(event.code);
    };
    HeadlessHarness harness(options);
    auto main = harness.app().window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->close());
    ASSERT_TRUE(main->set_title("still here"));  // runs after the prevented close
    // The new title may take effect after set_title() has returned, so the state is polled; a
    // failed query gives a default state, which does not match.
    EXPECT_TRUE(wait_until([&] { return main->state().value_or(shell::WindowState{}).title == "still here"; }));
    ASSERT_TRUE(main->close());
    EXPECT_EQ(harness.exit_code(), 0);
    EXPECT_EQ(close_requests, 2);
    // Closing the last window asks for the exit without a code, though the run still ends with 0.
    // The prevented close asks for none, hence a single entry.
    EXPECT_EQ(exit_codes, (std::vector<std::optional<int>>{std::nullopt}));
    EXPECT_FALSE(main->show());  // the window is gone
}

// A call that ends the run may lose its answer with the server that carried it: the loop can
// end before the answer is written. Only an answer that does arrive is checked.
void call_that_may_end_the_run(const PageClient& page, const std::string& command, const std::string& body) {
    try {
        EXPECT_EQ(page.call(command, body).status, 200);
    } catch (const std::runtime_error&) {
    }
}

TEST(Lifecycle, ProcessExitCommandCarriesItsCodeOutOfTheRun) {
    HarnessOptions options{.grants = {{"main", "plugin:process|exit"}}};
    options.customize = [](shell::AppBuilder& builder) { builder.plugin(shell::process()); };
    HeadlessHarness harness(options);
    const auto page = PageClient::open(harness);
    call_that_may_end_the_run(page, "plugin:process|exit", R"({"code":5})");
    EXPECT_EQ(harness.exit_code(), 5);
}

// Restart asked twice: the run hook holds the first back; then either a second restart or a
// plain exit ends the run. Only a restart that went through starts the command.
TEST(Lifecycle, RestartStartsTheCommandOnlyWhenItsExitWentThrough) {
    // Each round has its own folder, marker and harness, so a marker left by the first cannot be
    // mistaken for one of the second.
    for (const bool restart_again : {true, false}) {
        TempDir temp;
        const auto marker = temp / "restarted";
        std::atomic<int> requests{0};
        HarnessOptions options{.grants = {{"main", "plugin:process|restart"}, {"main", "plugin:process|exit"}}};
        options.customize = [](shell::AppBuilder& builder) { builder.plugin(shell::process()); };
        options.on_run_event = [&](shell::App&, shell::RunEvent& event) {
            if (event.kind == shell::RunEvent::Kind::exit_requested && requests++ == 0) event.prevent_exit();
        };
        options.restart_command = [&] { return platform::Command{.program = "touch", .args = {marker.string()}}; };
        HeadlessHarness harness(options);
        const auto page = PageClient::open(harness);
        // This request is held back, so the shell lives on and the answer has to arrive, unlike
        // that of the next call.
        EXPECT_EQ(page.call("plugin:process|restart").status, 200);
        // The plain exit must not set off the restart that was held back earlier. Both commands
        // get code 4, but a restart ends with 0 and only the exit carries the 4.
        call_that_may_end_the_run(page, restart_again ? "plugin:process|restart" : "plugin:process|exit", R"({"code":4})");
        EXPECT_EQ(harness.exit_code(), restart_again ? 0 : 4);
        if (restart_again) {
            EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(marker); }));
        } else {
            // Not ordering: a command started by mistake has touched its marker by then.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_FALSE(std::filesystem::exists(marker));
        }
        EXPECT_EQ(requests, 2);
    }
}

TEST(Lifecycle, WindowLabelsAreUniqueAndPlain) {
    HeadlessHarness harness;
    std::promise<std::vector<std::string>> errors;
    // Windows are opened on the main thread here, and the results return through the promise,
    // which the test waits on below.
    harness.app().run_on_main_thread([&] {
        std::vector<std::string> out;
        for (const auto* label : {"main", "bad label", "server-overview"}) {
            auto opened = harness.app().open_window({.label = label, .url = "index.html?server-overview=1"});
            out.push_back(opened ? "opened" : opened.error());
        }
        errors.set_value(out);
    });
    EXPECT_EQ(errors.get_future().get(),
              (std::vector<std::string>{"a window labelled main already exists", "invalid window label: bad label", "opened"}));
    EXPECT_EQ(harness.app().window_labels(), (std::vector<std::string>{"main", "server-overview"}));
}

TEST(Lifecycle, SecondStartHandsItsLinksToTheFirstInArgumentOrder) {
    TempDir runtime;
    // Points both starts at the same temporary folder, so that they find each other and not a
    // program running in the user's session.
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
    std::promise<std::vector<std::string>> received;
    HarnessOptions first;
    first.customize = [&](shell::AppBuilder& builder) {
        builder.plugin(shell::single_instance([&](shell::App&, std::vector<std::string> argv, std::string) {
            received.set_value(std::move(argv));
        }));
    };
    HeadlessHarness running(first);
    HarnessOptions second{.argv = {"/opt/ruvo", "rudovevuzeva://join/a", "VOSMAREL://play/b"}};
    // Needs no handler: this start finds the first one and hands its arguments over.
    second.customize = [](shell::AppBuilder& builder) { builder.plugin(shell::single_instance({})); };
    HeadlessHarness later(second);
    EXPECT_TRUE(later.handed_over());
    EXPECT_EQ(later.exit_code(), 0);
    auto argv = received.get_future();
    // Bounded so that a message that gets lost fails the test rather than hanging it in get().
    ASSERT_EQ(argv.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(argv.get(), (std::vector<std::string>{"/opt/ruvo", "rudovevuzeva://join/a", "VOSMAREL://play/b"}));
    EXPECT_FALSE(running.handed_over());
    struct stat info {};
    ASSERT_EQ(::stat((runtime / "RUVO").c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: the folder is open to its owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Lifecycle, DeepLinkKeepsASingleLinkArgument) {
    HarnessOptions options{.grants = {{"main", "plugin:deep-link|get_current"}},
                           .argv = {"ruvo", "RUDOVEVUZEVA://join"}};
    options.customize = [](shell::AppBuilder& builder) { builder.plugin(shell::deep_link({"rudovevuzeva", "vosmarel"})); };
    HeadlessHarness harness(options);
    // The scheme matches in spite of its capitals, and the link comes back as it was given, in a
    // JSON list.
    EXPECT_EQ(PageClient::open(harness).call("plugin:deep-link|get_current").body, R"(["RUDOVEVUZEVA://join"])");
}

TEST(Lifecycle, SingleLinkArgumentRules) {
    const std::vector<std::string> schemes = {"rudovevuzeva", "vosmarel"};
    // Accepted here is a sole argument after the program whose scheme, the part before the first
    // colon, is in the list, capitals aside. VosMarel:x passes without slashes; two links give
    // none, and so does ://nothing with its empty scheme.
    const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
        {{"ruvo", "rudovevuzeva://join"}, "rudovevuzeva://join"},
        {{"ruvo", "VosMarel:x"}, "VosMarel:x"},
        {{"ruvo", "https://join"}, std::nullopt},
        {{"ruvo", "rudovevuzeva://a", "vosmarel://b"}, std::nullopt},
        {{"ruvo"}, std::nullopt},
        {{"ruvo", "://nothing"}, std::nullopt},
    };
    for (const auto& [argv, expected] : cases) EXPECT_EQ(shell::single_link_argument(argv, schemes), expected) << argv.back();
}

}  // namespace
}  // namespace ruvo::test

// Asynchronous commands: the dispatcher only hands the call to a task (or, for a body that
// blocks, to the blocking pool), the task reads the arguments and answers, and nothing keeps two
// calls of one command in order.

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "call_fixture.hpp"
#include "commands/binding.hpp"
#include "commands/command_table.hpp"
#include "commands/dispatch.hpp"
#include "core/rejection.hpp"
#include "core/runtime.hpp"

namespace ruvo::commands::testing {
namespace {

// Holds every task worker until released, so that nothing spawned meanwhile can run. The latches
// live as long as the last worker that waits on them, which may leave after the holder is gone.
class WorkersHeld {
public:
    // Starts one blocking task per worker and returns only when every one of them has counted
    // `started` down. A worker stuck in `release.wait()` cannot take a second of these tasks, so
    // with four workers the count goes from 4 to 0 only when four different workers are occupied.
    WorkersHeld() : latches_(std::make_shared<Latches>(core::runtime_worker_count())) {
        for (std::size_t i = 0; i < core::runtime_worker_count(); ++i) {
            // The task captures the shared pointer and not `this`, because it may still be inside
            // `wait()` when the holder has been destroyed.
            core::spawn_task([latches = latches_] {
                latches->started.count_down();
                latches->release.wait();
            });
        }
        latches_->started.wait();
    }
    ~WorkersHeld() { release(); }
    void release() {
        // `exchange` lets only the first caller count down. A test may release by hand and the
        // destructor then calls this again, and counting a latch below zero is undefined
        // behaviour.
        if (!released_.exchange(true)) latches_->release.count_down();
    }

private:
    struct Latches {
        explicit Latches(std::size_t workers) : started(static_cast<std::ptrdiff_t>(workers)) {}
        std::latch started;
        // One count is enough for any number of workers, since a latch that reaches zero wakes all
        // its waiters.
        std::latch release{1};
    };
    std::shared_ptr<Latches> latches_;
    std::atomic<bool> released_{false};
};

using DispatchAsync = CallFixture;

// With the workers held, `dispatch_command` can accept the call but no task can run, so an answer
// within the 50 ms could only come from the dispatching thread. The error for the integer `name`
// has to appear after the release.
TEST_F(DispatchAsync, TheTaskReadsTheArgumentsNotTheDispatcher) {
    WorkersHeld held;
    AnswerBox box;
    auto call = make_call("local_server_player_profile", parse(R"({"name": 1})"), box);
    ASSERT_TRUE(dispatch_command(call));
    // Read on this thread, the bad argument would have been answered already.
    EXPECT_FALSE(box.wait(50ms));
    held.release();
    const auto received = box.wait();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->answer.value,
              invalid_args("name", "local_server_player_profile", "invalid type: integer `1`, expected a string"));
}

// The workers stay held until `held` is destroyed at the end of the test, after the loop. An
// answer that arrives inside the loop therefore came from a thread that is not a task worker; a
// body moved to the task form would leave its box empty.
TEST_F(DispatchAsync, BodiesThatBlockAnswerWhileEveryTaskWorkerIsBusy) {
    WorkersHeld held;
    for (const auto& [name, payload] : {std::pair{"extract_background_accent", R"({"path": ""})"},
                                        std::pair{"extract_default_video_accent", R"({"filename": "a/b.mp4"})"}}) {
        AnswerBox box;
        auto call = make_call(name, parse(payload), box);
        ASSERT_TRUE(dispatch_command(call));
        const auto received = box.wait();
        ASSERT_TRUE(received) << name;
        EXPECT_EQ(received->answer.json(), "null") << name;
    }
}

// Carries a table row as a type, so that `run_bound` can take it as a template argument. The tests
// below pair this row's name and its `mcVersion` key with bodies of their own.
struct ListResourcePacks {
    static constexpr const CommandRow& value = command_table[row_index("list_resource_packs")];
};

// The first call waits until the second has been answered.
std::promise<void> second_answered;
// These live at namespace scope because `wait_for_the_second` is passed as a plain function
// pointer and cannot capture them. A promise accepts one `set_value`, so the pair serves a single
// test.
std::shared_future<void> second_done = second_answered.get_future().share();

// The version text picks the role: "first" blocks its thread until the promise is fulfilled, and
// other texts return at once. The second call thus needs another worker to run on while the first
// is waiting.
Result<std::string> wait_for_the_second(std::string version) {
    if (version == "first") second_done.wait();
    return version;
}

TEST_F(DispatchAsync, TwoCallsOfOneCommandMayAnswerInEitherOrder) {
    // The runner goes straight to `run_in_form`, past `dispatch_command`, so the call bears the
    // row's name but runs the test's body.
    const RowRunner runner = [](CommandCall& call) { run_bound<ListResourcePacks>(&wait_for_the_second, call); };
    AnswerBox first, second;
    auto first_call = make_call("list_resource_packs", parse(R"({"mcVersion": "first"})"), first);
    auto second_call = make_call("list_resource_packs", parse(R"({"mcVersion": "second"})"), second);
    run_in_form(RunsOn::task, runner, first_call);
    run_in_form(RunsOn::task, runner, second_call);
    const auto later = second.wait();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->answer.json(), R"("second")");
    // This has to be checked before the promise is fulfilled. The call sent first is still open
    // although the one sent after it has been answered, which is the reversed order the test is
    // about.
    EXPECT_FALSE(first.answered());
    second_answered.set_value();
    const auto earlier = first.wait();
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->answer.json(), R"("first")");
}

// `version` is taken by value because the coroutine is suspended at the timer and reads the text
// only afterwards; a reference could outlive what it refers to. For "1.21.4" the result is 6, the
// number of characters.
boost::asio::awaitable<Result<std::uint64_t>> count_after_a_while(std::string version) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 20ms);
    co_await timer.async_wait(boost::asio::use_awaitable);
    if (version.empty()) co_return fail("No version.");
    co_return version.size();
}

// The three payloads end in a value, in an error returned after the wait, and in an argument
// error. `json()` puts quotes round the two error texts, while the count stays a bare number.
TEST_F(DispatchAsync, AnAwaitingBodyAnswersWhenItEnds) {
    const RowRunner runner = [](CommandCall& call) { run_bound<ListResourcePacks>(&count_after_a_while, call); };
    for (const auto& [payload, expected] : {std::pair{R"({"mcVersion": "1.21.4"})", "6"},
                                           std::pair{R"({"mcVersion": ""})", R"("No version.")"},
                                           std::pair{R"({})", R"("invalid args `mcVersion` for command `list_resource_packs`: command list_resource_packs missing required key mcVersion")"}}) {
        AnswerBox box;
        auto call = make_call("list_resource_packs", parse(payload), box);
        run_in_form(RunsOn::task, runner, call);
        const auto received = box.wait();
        ASSERT_TRUE(received);
        EXPECT_EQ(received->answer.json(), expected);
    }
    // Having the answer does not prove that the task behind it has finished, so the runtime must
    // also become idle within ten seconds.
    EXPECT_TRUE(core::wait_for_runtime_idle(10s));
}

// A failed start hands the page a record, not a text.
core::Rejectable<void> start_or_refuse(std::string version) {
    // The version text selects the outcome: a JSON rejection, an exception, or success without a
    // value, which the test below expects as "null".
    if (version == "broken") return core::reject_json(R"({"message":"No start.","version_id":"broken"})");
    if (version == "throws") throw std::runtime_error("disk on fire");
    return {};
}

boost::asio::awaitable<core::Rejectable<std::uint64_t>> count_or_refuse(std::string version) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 5ms);
    co_await timer.async_wait(boost::asio::use_awaitable);
    // The rejection is made after the suspension, so it has to travel through the coroutine's
    // result and not through a direct return to the caller.
    if (version.empty()) co_return core::reject_json(R"({"message":"No version."})");
    co_return version.size();
}

// Runs one table of cases through a plain and an awaiting body. A rejection's JSON must arrive as
// the object it is, whereas an exception's message and a missing key arrive as quoted JSON
// strings.
TEST_F(DispatchAsync, ARejectableBodyRejectsWithItsJsonAndArgumentErrorsStayTexts) {
    const RowRunner plain = [](CommandCall& call) { run_bound<ListResourcePacks>(&start_or_refuse, call); };
    const RowRunner awaiting = [](CommandCall& call) { run_bound<ListResourcePacks>(&count_or_refuse, call); };
    const std::string missing =
        R"("invalid args `mcVersion` for command `list_resource_packs`: command list_resource_packs missing required key mcVersion")";
    struct Case {
        RowRunner runner;
        const char* payload;
        // `ok` is false for both kinds of failure, so `json_rejection` is needed to tell a
        // structured rejection from a text.
        bool ok, json_rejection;
        std::string json;
    };
    const Case cases[] = {
        {plain, R"({"mcVersion": "1.21.4"})", true, false, "null"},
        {plain, R"({"mcVersion": "broken"})", false, true, R"({"message":"No start.","version_id":"broken"})"},
        {plain, R"({"mcVersion": "throws"})", false, false, R"("disk on fire")"},
        {plain, R"({})", false, false, missing},
        {awaiting, R"({"mcVersion": "1.21.4"})", true, false, "6"},
        {awaiting, R"({"mcVersion": ""})", false, true, R"({"message":"No version."})"},
        {awaiting, R"({})", false, false, missing},
    };
    for (const auto& c : cases) {
        AnswerBox box;
        auto call = make_call("list_resource_packs", parse(c.payload), box);
        run_in_form(RunsOn::task, c.runner, call);
        const auto received = box.wait();
        ASSERT_TRUE(received) << c.payload;
        EXPECT_EQ(received->answer.ok, c.ok) << c.payload;
        EXPECT_EQ(received->answer.json_rejection, c.json_rejection) << c.payload;
        EXPECT_EQ(received->answer.json(), c.json) << c.payload;
    }
    EXPECT_TRUE(core::wait_for_runtime_idle(10s));
}

}  // namespace
}  // namespace ruvo::commands::testing

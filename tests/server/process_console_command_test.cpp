// The console command's path to the supervisor, with senders that play the supervisor's parts.

#include <gtest/gtest.h>

#include "server/process/console_command.hpp"
#include "server/state/server_control.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::server {
namespace {

// Does with each request what its supervisor would: answer it, drop it unanswered, keep it
// for ever, or have no room.
class PlayedSender final : public ConsoleRequestSender {
public:
    enum class Part { answer, drop, keep, full };
    PlayedSender(Part part, Result<void> answer = {}) : part_(part), answer_(std::move(answer)) {}
    // The command is recorded before the part is played, so a refused request shows up in commands
    // too. False leaves the request with the caller, as nothing was moved from it.
    bool try_send(ConsoleRequest& request) override {
        commands.push_back(request.command);
        switch (part_) {
        case Part::answer: request.reply(answer_); return true;
        // The local takes the request over and dies at the closing brace, so the request is
        // destroyed unanswered before try_send returns true.
        case Part::drop: { ConsoleRequest gone = std::move(request); } return true;
        // Storing the request keeps it alive and unanswered, so neither an answer nor its
        // destruction can end the caller's wait.
        case Part::keep: kept.push_back(std::move(request)); return true;
        case Part::full: return false;
        }
        // No enumerator gets here, but a function returning bool needs a value on this path as
        // well.
        return false;
    }
    std::vector<std::string> commands;
    std::vector<ConsoleRequest> kept;

private:
    Part part_;
    Result<void> answer_;
};

class ConsoleCommandTest : public ::testing::Test {
protected:
    // Phase and sender change under one lock, which is released on return and so is free again
    // when send runs. Each call sets both: leaving the phase out puts it back to running.
    void attach(std::shared_ptr<ConsoleRequestSender> sender, std::string_view phase = phase::running) {
        const auto data = state.data->lock();
        data->phase = phase;
        data->console_sender = std::move(sender);
    }
    // Runs the coroutine to its end and hands back its result, so the tests can compare it like
    // that of a plain call.
    Result<void> send(std::string text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return test::run_on_runtime(send_server_console_command(state, std::move(text), limit));
    }
    LocalServerState state;
};

TEST_F(ConsoleCommandTest, TheSupervisorsAnswerOrItsAbsence) {
    using Part = PlayedSender::Part;
    struct Case {
        Part part;
        Result<void> answer;
        std::chrono::milliseconds limit;
        Result<void> expected;
    };
    // The dropped request has a limit of 60 s yet expects the stopped text: its loss must be
    // noticed by itself and not through the timeout. The kept one has 100 ms, because that case
    // has to wait its limit out.
    const Case cases[] = {
        {Part::answer, {}, std::chrono::seconds(5), {}},
        {Part::answer, fail("Broken pipe (os error 32)"), std::chrono::seconds(5), fail("Broken pipe (os error 32)")},
        {Part::drop, {}, std::chrono::seconds(60), fail(std::string(stopped_before_sent_text))},
        // Nothing orders this one: the limit itself is what is tested.
        {Part::keep, {}, std::chrono::milliseconds(100), fail(std::string(console_write_timed_out_text))},
        {Part::full, {}, std::chrono::seconds(5), fail(std::string(console_busy_error))},
    };
    for (const auto& c : cases) {
        // A new sender for each case starts with an empty command list, and attach puts it in
        // place of the last one in the shared state.
        auto sender = std::make_shared<PlayedSender>(c.part, c.answer);
        attach(sender);
        EXPECT_EQ(send(" /say hi ", c.limit), c.expected) << static_cast<int>(c.part);
        // The text arrives trimmed and without its slash, and exactly once: even a full sender is
        // not tried again.
        EXPECT_EQ(sender->commands, std::vector<std::string>{"say hi"});
    }
}

TEST_F(ConsoleCommandTest, RefusalsBeforeAnythingIsSent) {
    auto sender = std::make_shared<PlayedSender>(PlayedSender::Part::answer);
    // The sender is attached here, so the phase alone causes the refusal.
    attach(sender, phase::starting);
    EXPECT_EQ(send("list"), fail(std::string(wait_until_running_text)));
    // The phase is running again, which leaves the missing sender as the only reason to refuse.
    attach(nullptr);
    EXPECT_EQ(send("list"), fail(std::string(console_unavailable_text)));
    attach(sender);
    EXPECT_EQ(send("say\thi"), fail("Enter one command of up to 2048 characters."));
    // The word stop is the graceful stop, which needs an attached process.
    EXPECT_EQ(send(" /STOP "), fail(std::string(server_not_running_text)));
    // This sender answers whatever it gets and records it first, so a refused text or the stop
    // word would show here had it been passed on.
    EXPECT_TRUE(sender->commands.empty());
}

}  // namespace
}  // namespace ruvo::server

// The shell's end while a page still waits for an answer: the waiting request ends, and so
// does the shell.

#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "page_client.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace {

// What a page's call that the end cut off came to: no answer of a call (a status other than
// 200 or 400), or a connection that closed before an answer.
struct CutOff {
    std::optional<core::http::Response> answer;
    std::string failure;
    bool unanswered() const { return !answer || (answer->status != 200 && answer->status != 400); }
    std::string text() const { return answer ? std::to_string(answer->status) + " " + answer->body : failure; }
};

CutOff call_cut_off(const HeadlessPage& page, const std::string& command, const std::string& body = "{}") {
    try {
        return {page.call(command, body), {}};
    } catch (const std::exception& error) {
        return {std::nullopt, error.what()};
    }
}

// The program still holds the answer when the shell ends: the backend ends with a request
// waiting in it.
TEST(ExitWithOpenCalls, ACallTheProgramStillHoldsEndsWithTheShell) {
    auto harness = std::make_unique<HeadlessHarness>();
    const auto page = PageClient::open(*harness);
    CutOff outcome;
    std::thread caller([&] { outcome = call_cut_off(page, "hold"); });
    EXPECT_TRUE(wait_until([&] { return harness->sink().names() == std::vector<std::string>{"hold"}; }));
    harness->app().request_exit(0);
    EXPECT_EQ(harness->exit_code(), 0);
    harness.reset();
    caller.join();
    EXPECT_TRUE(outcome.unanswered()) << outcome.text();
}

}  // namespace
}  // namespace ruvo::test

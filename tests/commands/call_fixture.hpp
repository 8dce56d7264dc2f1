#pragma once
// Calls of commands for the tests: a payload in, the one answer out, with the thread that
// answered it. The calls come from a recording application with a "main" window and the real
// managed states.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/call.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/state/local_server_state.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::commands::testing {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

inline Json parse(std::string_view text) { return Json::parse(text); }

struct Received {
    Answer answer;
    std::thread::id thread;
};

// Where a call's answer lands; the call may outlive the test's wait for it.
class AnswerBox {
public:
    AnswerChannel channel();
    // The default is a bound for a hung call, long enough for Java probes on a loaded machine.
    std::optional<Received> wait(std::chrono::milliseconds timeout = 60s) const;
    bool answered() const;

private:
    struct Shared {
        mutable std::mutex mutex;
        mutable std::condition_variable ready;
        std::optional<Received> received;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class CallFixture : public ::testing::Test {
protected:
    CallFixture();
    ~CallFixture() override;

    CommandCall make_call(std::string name, Payload payload, AnswerBox& box, core::RequestHeaders headers = {});

    // Dispatches the call and waits for its answer; a name that is not handled fails the test.
    Answer run_payload(std::string name, Payload payload, core::RequestHeaders headers = {});
    Answer run(std::string name, std::string_view json_text = "{}") {
        return run_payload(std::move(name), parse(json_text));
    }

    // Rows whose bodies go online reach no real service.
    test::ScopedEndpoints offline_{test::close_every_endpoint};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>();
    std::shared_ptr<test::RecordingWindow> window = app->open_window("main");
    std::shared_ptr<server::LocalServerState> server = std::make_shared<server::LocalServerState>();
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
    std::shared_ptr<core::ManagedStates> states = std::make_shared<core::ManagedStates>();
};

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key(std::string_view key, std::string_view command);

}  // namespace ruvo::commands::testing

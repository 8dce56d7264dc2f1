#include "launch_test_support.hpp"

#include "commands/dispatch.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::launch::testing {

std::future<commands::Answer> dispatch_launch_command(std::string name) {
    auto promise = std::make_shared<std::promise<commands::Answer>>();
    std::future<commands::Answer> future = promise->get_future();
    auto app = std::make_shared<test::RecordingAppHandle>();
    commands::CommandCall call{std::move(name), nlohmann::ordered_json::object(), {},
                               commands::CallContext{app, app->open_window("main"), std::make_shared<core::ManagedStates>()},
                               commands::AnswerChannel([promise](commands::Answer answer) { promise->set_value(std::move(answer)); })};
    if (!commands::dispatch_command(call)) promise->set_value({false, "not handled"});
    return future;
}

}  // namespace ruvo::launch::testing

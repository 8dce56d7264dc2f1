// ruvo-call: runs one command through the real dispatcher, as the window framework would hand
// it over, and prints what the page would receive.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/startup/launcher_states.hpp"
#include "call_options.hpp"
#include "call_output.hpp"
#include "commands/dispatch.hpp"
#include "core/crash_hook.hpp"
#include "core/http/endpoints.hpp"
#include "core/managed_states.hpp"
#include "core/runtime.hpp"
#include "headless_app.hpp"

namespace {

using namespace ruvo;

// The managed states the launcher registers.
std::shared_ptr<const core::ManagedStates> managed_states() {
    auto states = std::make_shared<core::ManagedStates>();
    app::manage_launcher_states(*states);
    return states;
}

commands::Answer run(tools::CallOptions options, const std::shared_ptr<tools::HeadlessApp>& app) {
    struct Box {
        std::mutex mutex;
        std::optional<commands::Answer> answer;
    };
    auto box = std::make_shared<Box>();
    commands::CommandCall call{options.command, std::move(options.payload), std::move(options.headers),
                               commands::CallContext{app, app->main_window(), app->managed_states()},
                               commands::AnswerChannel([box, app](commands::Answer answer) {
                                   {
                                       std::lock_guard lock(box->mutex);
                                       box->answer = std::move(answer);
                                   }
                                   app->wake();
                               })};
    if (!commands::dispatch_command(call)) return {false, commands::not_found_text(options.command)};
    app->run_main_thread_until([&] {
        std::lock_guard lock(box->mutex);
        return box->answer.has_value();
    });
    std::lock_guard lock(box->mutex);
    return *box->answer;
}

}  // namespace

int main(int argc, char** argv) {
    // A record that cannot be read ends the call before the command runs.
    core::http::require_endpoints_from_environment();
    auto options = tools::parse_call_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::fprintf(stderr, "ruvo-call: %s\n%s", options.error().c_str(), tools::call_usage);
        return 2;
    }
    if (options->kill_at) {
        if (auto armed = core::arm_crash_hook(*options->kill_at); !armed) {
            std::fprintf(stderr, "ruvo-call: %s\n%s", armed.error().c_str(), tools::call_usage);
            return 2;
        }
    }
    auto app = std::make_shared<tools::HeadlessApp>(managed_states());
    const commands::Answer answer = run(std::move(*options), app);
    // Work the command left running may still send events; give it a moment to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    app->run_main_thread_until([&] {
        return core::wait_for_runtime_idle(std::chrono::milliseconds(0)) || std::chrono::steady_clock::now() > deadline;
    });
    fmt::print("{}", tools::call_output(answer, app->events()));
    std::fflush(stdout);
    // Ends what the call left running before the process goes, so that a child it started (a
    // local server) is killed with its handle instead of living on as an orphan.
    (void)core::stop_runtime();
    return tools::exit_code_of(answer);
}

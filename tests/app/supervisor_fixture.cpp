/*
 * Runs this test binary again as a supervisor and exchanges plain files with the application under
 * it through one temporary folder. A test writes its script first, then launches the supervisor,
 * and afterwards reads the recorded starts or waits for a named file.
 */
#include "supervisor_fixture.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "app_script.hpp"
#include "core/launcher_roles.hpp"
#include "support/process_watch.hpp"

namespace ruvo::test {

// A fatal failure here keeps the test body from running.
void SupervisorTest::SetUp() { ASSERT_TRUE(become_subreaper()); }

void SupervisorTest::script(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    temp.write("script", text);
}

// Both durations travel in one variable as millisecond counts: 500 ms and 20 ms become
// "supervise:500:20". The unset keeps a value inherited from the test's own environment from
// reaching the child.
platform::Command SupervisorTest::supervisor(std::chrono::milliseconds quick_window,
                                             std::chrono::milliseconds pause,
                                             std::vector<std::string> arguments) const {
    platform::Command command;
    command.program = std::filesystem::read_symlink("/proc/self/exe").string();
    command.args = std::move(arguments);
    command.environment.set(helper_variable, fmt::format("supervise:{}:{}", quick_window.count(), pause.count()))
        .set(app_script_variable, temp.path().string())
        .unset(core::crash_supervisor_variable);
    command.stdin_mode = platform::Stdio::null;
    return command;
}

platform::CapturedOutput SupervisorTest::run(std::chrono::milliseconds quick_window,
                                             std::chrono::milliseconds pause,
                                             std::vector<std::string> arguments) const {
    // If the run yields no output, the test is marked failed but goes on with exit status -1.
    auto output = platform::run_to_completion(supervisor(quick_window, pause, std::move(arguments)),
                                              {.time_limit = std::chrono::seconds(120)});
    EXPECT_TRUE(output) << output.error();
    return output.value_or(platform::CapturedOutput{platform::ExitStatus::exited(-1)});
}

std::vector<Start> SupervisorTest::starts() const {
    std::vector<Start> out;
    std::ifstream file(temp / "starts");
    // Reading stops at the first incomplete pair, so "41 1000 42" gives one start; a missing file
    // gives none.
    for (Start start; file >> start.pid >> start.at_ms;) out.push_back(start);
    return out;
}

std::string SupervisorTest::await_file(std::string_view name, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(temp / name)) return TempDir::read(temp / name);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Not fatal: the caller goes on with an empty string.
    ADD_FAILURE() << "the application never wrote " << name;
    return {};
}

}  // namespace ruvo::test

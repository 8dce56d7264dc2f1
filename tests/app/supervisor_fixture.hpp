#pragma once
// Runs a real supervisor (this test executable as a helper) over a scripted application.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "platform/process_output.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {

struct Start {
    pid_t pid = -1;
    long long at_ms = 0;  // monotonic
};

class SupervisorTest : public TempDirTest {
protected:
    void SetUp() override;

    // One line of actions per start of the application (see app_script.hpp).
    void script(const std::vector<std::string>& lines);

    platform::Command supervisor(std::chrono::milliseconds quick_window, std::chrono::milliseconds pause,
                                 std::vector<std::string> arguments = {}) const;
    // The supervisor run to its end, with its standard error.
    platform::CapturedOutput run(std::chrono::milliseconds quick_window, std::chrono::milliseconds pause,
                                 std::vector<std::string> arguments = {}) const;

    std::vector<Start> starts() const;
    // Waits for a file the application publishes; empty when it never comes.
    std::string await_file(std::string_view name, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
};

}  // namespace ruvo::test

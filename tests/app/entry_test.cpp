/*
 * Checks what a starting process takes from its environment: its role, and the supervisor's pipe
 * it is to watch.
 */
#include "app/roles/entry.hpp"

#include <cstdlib>

#include <fcntl.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/exit_status_print.hpp"

#include "app/roles/supervisor_watch.hpp"
#include "core/launcher_roles.hpp"
#include "platform/process_output.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::app {
namespace {

using platform::ExitStatus;
using test::ScopedEnv;

TEST(Role, ThePresenceOfTheVariableMakesTheApplication) {
    struct Case {
        const char* value;
        Role role;
    };
    // Even "" and "0" make the application, because the value is not looked at.
    for (const auto& [value, role] : {Case{nullptr, Role::crash_supervisor}, Case{"", Role::application},
                                      Case{"1", Role::application}, Case{"0", Role::application}}) {
        ScopedEnv env(core::crash_supervisor_variable, value);
        EXPECT_EQ(role_from_environment(), role) << (value ? value : "(absent)");
    }
}

TEST(SupervisorWatch, WatchesNothingWithoutAPipeAndHidesTheVariable) {
    test::TempDir temp;
    // An open descriptor that is a regular file, so that a valid number which names no pipe is
    // tried too.
    const int file = ::open(temp.write("f", "x").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    for (const std::string& value : std::vector<std::string>{"", "x", "-1", "9999", fmt::format("{}", file), fmt::format("{} ", file)}) {
        ScopedEnv env(core::supervisor_pipe_variable, value.c_str());
        EXPECT_FALSE(watch_supervisor()) << value;
        // The variable must go even when its value is refused, or child processes would inherit
        // it.
        EXPECT_EQ(std::getenv(core::supervisor_pipe_variable), nullptr) << value;
    }
    ::close(file);
}

}  // namespace
}  // namespace ruvo::app

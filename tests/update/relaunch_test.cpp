/*
 * Tests how a launcher starts its successor: which arguments are handed on, and what the new
 * process finds when it runs. The second test starts a real process that reports through a file,
 * so it covers the session, the inherited variables and the pipe together.
 */
#include "update/relaunch.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "core/launcher_roles.hpp"
#include "relaunch_helper.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::update {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(RelaunchArguments, LauncherLinksStayBehindInAnyCase) {
    // An argument is dropped only when it begins with a launcher scheme followed by "://",
    // whatever the letter case. One slash, the bare scheme name or a link further inside the
    // argument is not enough, and bytes that are not UTF-8 pass unchanged.
    const std::vector<std::string> own = {"--minimized",
                                          "rudovevuzeva://join/abc",
                                          "RudoVevuzeva://join/def",
                                          "VOSMAREL://x\" /quiet LAUNCHAPPARGS=\"",
                                          "vosmarel:/one-slash",
                                          "rudovevuzeva",
                                          "",
                                          "--x=vosmarel://in-the-middle",
                                          "not \xff UTF-8"};
    EXPECT_EQ(relaunch_arguments(own),
              (std::vector<std::string>{"--minimized", "vosmarel:/one-slash", "rudovevuzeva", "",
                                        "--x=vosmarel://in-the-middle", "not \xff UTF-8"}));
}

// The real start: a fresh launcher in a session of its own, supervising again, that sees this
// process still running.
TEST(Relaunch, TheFreshLauncherBreaksAwayAndWaitsForThisOne) {
    TempDir temp;
    const auto report_file = temp / "report";
    // Both role variables are set in this process so that the empty roles line proves they were
    // not handed on.
    ScopedEnv supervised(core::crash_supervisor_variable, "1");
    ScopedEnv watched(core::supervisor_pipe_variable, "7");
    const auto self = own_executable();
    ASSERT_TRUE(self) << self.error();
    auto command = relaunch_command(*self, {"--flag", "rudovevuzeva://join/abc", "", "a b"});
    command.environment.set(test::helper_variable, "report:" + report_file.string());
    ASSERT_TRUE(start_after_this_process(command));
    // Waits at most 2000 times 10 ms, about 20 seconds, for the report to appear.
    for (int i = 0; i < 2000 && !std::filesystem::exists(report_file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A "\0" literal would become an empty string here, so the NUL is built by count. The expected
    // arguments are --flag, an empty one and "a b", with the link gone.
    const std::string nul(1, '\0');
    EXPECT_EQ(TempDir::read(report_file), "executable=" + self->string() + "\nleader=1\nwaiting=1\nroles=\nargs=" +
                                              "--flag" + nul + nul + "a b" + nul);
}

}  // namespace
}  // namespace ruvo::update

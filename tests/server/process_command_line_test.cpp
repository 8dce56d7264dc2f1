// The server's Java command line, its process settings, and how its end reads.

#include <gtest/gtest.h>

#include "server/process/exit_text.hpp"
#include "server/process/server_command.hpp"

namespace ruvo::server {
namespace {

using Args = std::vector<std::string>;

// Each expected list is compared whole, so order counts: the JVM flags come before the jar or the
// runtime's own arguments, and nogui ends the line.
TEST(ServerCommandLine, PlainJarOrRuntimeArguments) {
    struct Case {
        std::uint16_t memory;
        std::optional<Args> runtime;
        Args expected;
    };
    // The memory value reaches -Xmx only, while -Xms stays at 512M, so a memory of 512 gives two
    // equal limits.
    const Case cases[] = {
        {1024, std::nullopt, {"/jdk/bin/java", "-Xms512M", "-Xmx1024M", "-jar", "server.jar", "nogui"}},
        {512, Args{"A", "B"}, {"/jdk/bin/java", "-Xms512M", "-Xmx512M", "A", "B", "nogui"}},
        // Present but empty is still the runtime's form: no jar is added behind its back.
        {8192, Args{}, {"/jdk/bin/java", "-Xms512M", "-Xmx8192M", "nogui"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server_command_line("/jdk/bin/java", c.memory, c.runtime), c.expected) << c.memory;
    }
}

TEST(ServerCommandLine, RunsInTheServerFolderWithPipesAndWithoutTheHostingToken) {
    // The first word of the command line becomes the program and must not turn up again among the
    // arguments.
    const auto command = server_process_command({"/jdk/bin/java", "-Xms512M", "nogui"}, "/srv/local");
    EXPECT_EQ(command.program, "/jdk/bin/java");
    EXPECT_EQ(command.args, (Args{"-Xms512M", "nogui"}));
    EXPECT_EQ(command.working_folder, std::filesystem::path("/srv/local"));
    EXPECT_EQ(command.stdin_mode, platform::Stdio::pipe);
    EXPECT_EQ(command.stdout_mode, platform::Stdio::pipe);
    EXPECT_EQ(command.stderr_mode, platform::Stdio::pipe);

    ::setenv("RUVO_LOCAL_HOSTING_TOKEN", "secret-token", 1);
    ::setenv("RUVO_SERVER_TEST_KEPT", "kept", 1);
    // Both variables were set after the command was built, so the kept one is found only if
    // entries() reads the process environment when called. They are unset before the ASSERT, since
    // a failing ASSERT leaves the test at once and would leak them into later tests.
    const auto entries = command.environment.entries();
    ::unsetenv("RUVO_LOCAL_HOSTING_TOKEN");
    ::unsetenv("RUVO_SERVER_TEST_KEPT");
    ASSERT_TRUE(entries) << entries.error();
    // The equals sign is part of the prefix so that a longer variable name with the same beginning
    // does not match.
    for (const auto& entry : *entries) EXPECT_FALSE(entry.starts_with("RUVO_LOCAL_HOSTING_TOKEN=")) << entry;
    // An empty list would pass the loop above; finding the kept variable shows that the rest of
    // the environment is passed on.
    EXPECT_NE(std::find(entries->begin(), entries->end(), "RUVO_SERVER_TEST_KEPT=kept"), entries->end());
}

TEST(ServerExitText, CodesSignalsAndOurForcedEnd) {
    using platform::ExitStatus;
    struct Case {
        ExitStatus status;
        bool forced;
        std::string text;
    };
    // The same SIGKILL reads as 1 when forced is true and as 0xe0000009 when it is not, so the
    // flag decides only for a process that a signal ended.
    const Case cases[] = {
        {ExitStatus::exited(0), false, "exit code: 0"},
        {ExitStatus::exited(3), false, "exit code: 3"},
        {ExitStatus::exited(255), false, "exit code: 255"},
        {ExitStatus::killed(SIGKILL), true, "exit code: 1"},
        {ExitStatus::killed(SIGKILL), false, "exit code: 0xe0000009"},
        {ExitStatus::killed(SIGSEGV), false, "exit code: 0xc0000005"},
        {ExitStatus::killed(SIGTERM), false, "exit code: 0xc000013a"},
        // It exited by itself before our kill landed: its own code counts.
        {ExitStatus::exited(0), true, "exit code: 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(server_exit_status_text(c.status, c.forced), c.text) << c.status.text();
}

}  // namespace
}  // namespace ruvo::server

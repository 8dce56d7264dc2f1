// Loader installers run as real Java children: their output reaches the console line by line,
// their outcome becomes the run's, and nothing they start outlives the run.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/software/forge_installers.hpp"
#include "server/software/installer_run.hpp"
#include "server_state_reads.hpp"
#include "software_installer_fixture.hpp"
#include "support/fake_game.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::server::software {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// Runs the loader installer step against a fake Java installer and judges it by the returned
// result, the console lines in the state and the files left in staging. Tests reach the code
// through run(), which writes the jar into the staging folder and drives run_server_installer to
// its end. console() then reads the same state object, so the lines of several runs add up unless
// a test resets it. Whether a process survived is told by scanning /proc for a working directory
// equal to the staging folder.
bool installer_process_in(const fs::path& dir) {
    const auto wanted = fs::weakly_canonical(dir);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        // The comparison runs first and sets the error that is tested after it. Entries without a
        // cwd link, and processes that exit or may not be read during the scan, count as no match
        // instead of throwing.
        if (fs::read_symlink(entry.path() / "cwd", error) == wanted && !error) return true;
    }
    return false;
}

class InstallerRun : public test::TempDirTest {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test gets as far as
        // starting a Java that is not there.
        if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    }
    Result<void> run(const test::FakeInstallerSpec& spec, InstallerLimits limits = {}) {
        fs::create_directories(staging);
        // The folder name is spelt out again here and has to stay equal to the staging field
        // below, where the run looks for the jar.
        temp.write(".ruvo-stage-x/installer.jar", test::fake_installer_jar(temp, spec));
        return test::run_on_runtime(run_server_installer(state, test::fake_game_java().string(), staging, limits));
    }
    std::vector<std::string> console() { return state_reads::console_lines(state); }

    LocalServerState state;
    fs::path staging = temp / ".ruvo-stage-x";
};

TEST_F(InstallerRun, WritesTheArgumentFilesOfEitherLoader) {
    const struct {
        const char* name;
        std::string_view profile;
        std::string_view library;
        const char* minecraft;
    } cases[] = {
        {"forge", test::forge_profile_fixture, test::forge_library, "1.20.1"},
        {"neoforge", test::neoforge_profile_fixture, test::neoforge_library, "21.1.248"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the Forge run's files would still lie there during the NeoForge round. The
        // state is kept on purpose: the last check expects the two lines of both runs.
        fs::remove_all(staging);
        ASSERT_EQ(error_of(run({.profile_fixture = std::string(c.profile), .library = std::string(c.library)})),
                  "(success)");
        const InstallerBuild build{"v", "https://x/i.jar", std::string(c.library)};
        const auto args = installer_launch_arguments(staging, build);
        ASSERT_TRUE(args) << args.error();
        // The path is relative to the staging folder and keeps the @ that makes Java read its
        // arguments from that file.
        EXPECT_EQ(*args, std::vector<std::string>{"@" + std::string(c.library) + "/unix_args.txt"});
        EXPECT_TRUE(fs::is_regular_file(staging / c.library / "win_args.txt"));
        EXPECT_TRUE(fs::is_regular_file(staging / c.library / "server-lib.jar"));
    }
    EXPECT_EQ(console(), (std::vector<std::string>{"Installing server for the fake loader", "Extracting libraries",
                                                   "Installing server for the fake loader", "Extracting libraries"}));
}

TEST_F(InstallerRun, OutputBecomesTrimmedConsoleLinesOfAtMost2048Bytes) {
    const struct {
        const char* output;
        // The 5000 bytes without a line feed are cut into 2048 + 2048 + 904. An empty line between
        // two CRLF ends is kept, and each invalid byte becomes one U+FFFD, three bytes in UTF-8.
        std::vector<std::string> lines;
    } cases[] = {
        {"long", {std::string(2048, 'x'), std::string(2048, 'x'), std::string(904, 'x')}},
        {"crlf", {"first line", "", "second line"}},
        {"invalid_utf8", {"bad \xEF\xBF\xBD\xEF\xBF\xBD end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        fs::remove_all(staging);
        state = LocalServerState{};
        ASSERT_EQ(error_of(run({.output = c.output})), "(success)");
        EXPECT_EQ(console(), c.lines);
    }
}

TEST_F(InstallerRun, AFailedInstallerHasItsOutputInTheConsoleFirst) {
    EXPECT_EQ(error_of(run({.mode = "exit1"})), installer_failed_text);
    // The two pipes' lines interleave as their readers append them.
    auto lines = console();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Extracting libraries", "Installing server for the fake loader",
                                               "Processor failed"}));
}

TEST_F(InstallerRun, AnInstallerPastItsLimitIsKilledWithItsOutputKept) {
    // The three seconds include the start of the Java machine, so a slow computer may end the
    // child before it has printed anything.
    EXPECT_EQ(error_of(run({.mode = "hang"}, {.run = std::chrono::seconds(3), .drain = std::chrono::milliseconds(500)})),
              installer_timed_out_text);
    EXPECT_TRUE(test::wait_until([&] { return !installer_process_in(staging); }));
    // The fake prints its line before it creates this file, so only when the file exists is the
    // line sure to have been written.
    if (fs::exists(staging / "hanging")) {
        const auto lines = console();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Working"), lines.end());
    }
}

TEST_F(InstallerRun, AChildHoldingThePipesEndsWithTheRun) {
    // The child keeps both pipes open, so their end cannot arrive while it lives. The short drain
    // limit bounds that wait, and the installer's own exit code 0 still makes the run a success.
    EXPECT_EQ(error_of(run({.mode = "linger"}, {.drain = std::chrono::milliseconds(500)})), "(success)");
    // A killed child may take a moment to leave; one that was never killed stays for good.
    EXPECT_TRUE(test::wait_until([&] { return !installer_process_in(staging); })) << "the child kept running";
    EXPECT_TRUE(fs::is_regular_file(staging / test::forge_library / "unix_args.txt"));
}

TEST_F(InstallerRun, AnInstallerWithoutArgumentFilesIsRefusedAfterItsRun) {
    // Exit code 0 is enough for the run itself; the absent files are noticed only when the launch
    // arguments are asked for.
    ASSERT_EQ(error_of(run({.mode = "no_args"})), "(success)");
    const InstallerBuild build{"1.20.1-47.2.0", "https://x/i.jar", std::string(test::forge_library)};
    EXPECT_EQ(error_of(installer_launch_arguments(staging, build)), installer_no_arguments_text);
    temp.write(".ruvo-stage-x/" + std::string(test::forge_library) + "/win_args.txt", "-cp x");
    EXPECT_EQ(error_of(installer_launch_arguments(staging, build)), installer_no_arguments_text)
        << "the Windows file alone does not launch here";
}

TEST(InstallerStart, AMissingJavaIsNamed) {
    test::TempDir temp;
    LocalServerState state;
    // No jar is written and no JDK is needed, because the start fails on the missing program. That
    // is why this test does without the fixture that may skip.
    const auto ran = test::run_on_runtime(run_server_installer(state, (temp / "no-java").string(), temp.path()));
    EXPECT_EQ(error_of(ran), "Could not start server installer: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ruvo::server::software

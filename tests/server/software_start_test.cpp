// A start of a server whose software runs from a runtime folder: the checks let an intact one
// run, and one changed byte keeps Java from starting.

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/admin/server_start.hpp"
#include "server/config/server_config.hpp"
#include "server/software/runtime_folder.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;

// Finds a process by its working directory, which /proc shows as a link, and gives -1 when there
// is none. It does not check that the process is Java.
pid_t java_running_in(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        // Entries that are no process, or whose link cannot be read, set the error code and are
        // passed over; the overload without it would throw.
        const auto cwd = fs::read_symlink(entry.path() / "cwd", error);
        // The link holds a resolved path, so the folder is resolved too before they are compared.
        if (!error && cwd == fs::weakly_canonical(dir)) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// Lays out an installed server whose config names a runtime folder, then starts it through the
// same call for each test. A test may damage or replace the runtime between SetUp and start().
class RuntimeStartTest : public test::TempDirTest {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        test::lay_out_fake_server(server_dir, {.port = port});
        // The runtime's jar is the same program, so the server starts from it as from server.jar.
        const auto staging = server_dir / ".ruvo-stage-software";
        fs::create_directories(staging);
        fs::copy_file(server_dir / "server.jar", staging / "server.jar");
        std::vector<std::string> args{"-jar", "server.jar"};
        auto runtime = software::prepare_runtime(staging, args);
        ASSERT_TRUE(runtime) << runtime.error();
        fs::rename(staging, server_dir / runtime->folder_name);
        // The recorded paths are relative to the server folder and begin with the runtime folder's
        // name. Only one file was staged, so the first is the JAR.
        runtime_jar = runtime->files.at(0).first;
        auto config = load_server_config(server_dir);
        ASSERT_TRUE(config) << config.error();
        config->engine = "paper";
        config->runtime = RuntimeConfig{args, runtime->files};
        ASSERT_TRUE(write_server_config(server_dir, *config));
    }
    // Success does not yet mean that the server is up: the tests go on to poll phase_now() until
    // it has left the starting phase.
    Result<LocalServerStatus> start() {
        StartOptions options;
        options.limits.tick = std::chrono::milliseconds(50);
        const std::shared_ptr<core::AppHandle> handle = app;
        return test::run_on_runtime(start_local_server(handle, state, hosting, options));
    }
    // The phase is copied while the lock is held, because the running server may change it as soon
    // as the lock is gone.
    std::string phase_now() {
        const auto data = state.data->lock();
        return std::string(data->phase);
    }
    // After a stop request the tests wait for this before they look at the final phase.
    bool idle() {
        const auto data = state.data->lock();
        return !data->busy;
    }

    // Must stay above port_variable, which is initialised from it. The same number goes into the
    // server's layout in SetUp.
    std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp.path());
    // start() is not given this path. The server is found from the app handle, whose root is the
    // temp folder, so the two have to agree.
    fs::path server_dir = temp / "servers" / "local";
    LocalServerState state;
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
    std::string runtime_jar;
};

TEST_F(RuntimeStartTest, AnIntactRuntimeRuns) {
    const auto status = start();
    ASSERT_TRUE(status) << status.error();
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();
    // This only asks for the stop; the operation ends later, hence the wait before the phase is
    // checked.
    ASSERT_TRUE(request_server_stop(state));
    ASSERT_TRUE(test::wait_until([&] { return idle(); }));
    EXPECT_EQ(phase_now(), phase::stopped);
}

TEST_F(RuntimeStartTest, AChangedRuntimeFileKeepsJavaFromStarting) {
    auto bytes = test::TempDir::read(server_dir / runtime_jar);
    // Flips the lowest bit of the last byte. The file keeps its size, so only a check of its
    // content can notice.
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    temp.write(fs::relative(server_dir / runtime_jar, temp.path()).string(), bytes);
    const auto refused = start();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Runtime file changed: " + runtime_jar + ". Reinstall the selected server software.");
    EXPECT_TRUE(runtime_jar.starts_with("runtime-"));
    EXPECT_EQ(phase_now(), phase::error);
    // The error phase alone would not show that nothing was launched, so the process list is
    // searched as well.
    EXPECT_EQ(java_running_in(server_dir), -1);
}

// A loader that finds its own library through -DlibraryDirectory, as Forge's does, and exits
// when it is not there; otherwise it reports ready and waits for "stop".
constexpr const char* forge_like_source = R"(import java.io.*;
public class ForgeLike {
  public static void main(String[] args) throws Exception {
    File lib = new File(System.getProperty("libraryDirectory", "?"), "net/minecraftforge/forge/1.20.1-47.2.0/forge-server.jar");
    if (!lib.isFile()) { System.out.println("Missing " + lib); System.exit(1); }
    System.out.println("Done (0.100s)! For help, type \"help\"");
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
    for (String line; (line = in.readLine()) != null;) if (line.trim().equals("stop")) return;
  }
}
)";

// Compiles the program at most once per process through the static, and keeps the classes on disk
// for later runs. The folder name carries a hash of the source, so an edited source gets a fresh
// folder.
std::filesystem::path forge_like_classes() {
    static const fs::path classes = [] {
        const auto dir = fs::path(RUVO_SERVER_TEST_CACHE) /
                         fmt::format("forge-like-{}", std::hash<std::string_view>{}(forge_like_source));
        if (fs::exists(dir / "ForgeLike.class")) return dir;
        test::TempDir temp;
        const auto source = temp.write("ForgeLike.java", forge_like_source);
        test::run_tool_ok({(test::fake_game_java_home / "bin" / "javac").string(), "-nowarn", "-d",
                           (temp / "out").string(), source.string()});
        fs::create_directories(dir.parent_path());
        const auto staging = dir.string() + fmt::format(".tmp-{}", ::getpid());
        // Without the recursive option only the files directly in the folder are copied. That
        // suffices, as the class is in no package.
        fs::copy(temp / "out", staging);
        std::error_code lost_race;
        // The finished folder appears under its final name in one step. If another process got
        // there first, renaming onto its filled folder fails; this copy is then dropped and the
        // other one used.
        fs::rename(staging, dir, lost_race);
        if (lost_race) fs::remove_all(staging);
        return dir;
    }();
    return classes;
}

// The argument file names its paths relative to "libraries", but the server folder has no such
// folder. Taken from there, the program would print "Missing" and exit with 1. Reaching the
// running phase thus shows that the paths lead into the runtime folder.
TEST_F(RuntimeStartTest, AForgeRuntimeFindsItsLibrariesInsideItself) {
    const auto staging = server_dir / ".ruvo-stage-forge";
    const std::string args_file = "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt";
    temp.write(fs::relative(staging / args_file, temp.path()).string(),
               "-DlibraryDirectory=libraries\n-cp libraries/ruvo/loader\nForgeLike\n");
    temp.write(fs::relative(staging / "libraries/net/minecraftforge/forge/1.20.1-47.2.0/forge-server.jar", temp.path())
                   .string(),
               "PK forge");
    // The copy below creates "loader" itself but not the folder above it.
    fs::create_directories(staging / "libraries/ruvo");
    fs::copy(forge_like_classes(), staging / "libraries/ruvo/loader");
    std::vector<std::string> args{"@" + args_file};
    auto runtime = software::prepare_runtime(staging, args);
    ASSERT_TRUE(runtime) << runtime.error();
    fs::rename(staging, server_dir / runtime->folder_name);
    auto config = load_server_config(server_dir);
    ASSERT_TRUE(config) << config.error();
    config->engine = "forge";
    // Replaces the runtime that SetUp configured, so this start uses the Forge one.
    config->runtime = RuntimeConfig{args, runtime->files};
    ASSERT_TRUE(write_server_config(server_dir, *config));

    const auto status = start();
    ASSERT_TRUE(status) << status.error();
    // Waits for the end of starting, not for running, so a program that exits early ends the wait
    // at once. The next check then shows its console output.
    ASSERT_TRUE(test::wait_until([&] { return phase_now() != phase::starting; })) << phase_now();
    ASSERT_EQ(phase_now(), phase::running) << [&] {
        const auto data = state.data->lock();
        std::string lines;
        for (const auto& line : data->console_log) lines += line + "\n";
        return lines;
    }();
    ASSERT_TRUE(request_server_stop(state));
    ASSERT_TRUE(test::wait_until([&] { return idle(); }));
    EXPECT_FALSE(fs::exists(server_dir / "libraries")) << "nothing is looked up beside the runtime";
}

}  // namespace
}  // namespace ruvo::server

// A start of a server whose software runs from a runtime folder: the checks let an intact one
// run, and one changed byte keeps Java from starting.

#include <gtest/gtest.h>

#include "server/config/server_config.hpp"
#include "server/process/server_start.hpp"
#include "server/software/runtime_folder.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;

pid_t java_running_in(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        const auto cwd = fs::read_symlink(entry.path() / "cwd", error);
        if (!error && cwd == fs::weakly_canonical(dir)) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

class RuntimeStartTest : public test::TempDirTest {
protected:
    void SetUp() override {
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
        runtime_jar = runtime->files.at(0).first;
        auto config = load_server_config(server_dir);
        ASSERT_TRUE(config) << config.error();
        config->engine = "paper";
        config->runtime = RuntimeConfig{args, runtime->files};
        ASSERT_TRUE(write_server_config(server_dir, *config));
    }
    Result<LocalServerStatus> start() {
        StartOptions options;
        options.limits.tick = std::chrono::milliseconds(50);
        const std::shared_ptr<core::AppHandle> handle = app;
        return test::run_on_runtime(start_local_server(handle, state, hosting, options));
    }
    std::string phase_now() {
        const auto data = state.data->lock();
        return std::string(data->phase);
    }
    bool idle() {
        const auto data = state.data->lock();
        return !data->busy;
    }

    std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp.path());
    fs::path server_dir = temp / "servers" / "local";
    LocalServerState state;
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
    std::string runtime_jar;
};

TEST_F(RuntimeStartTest, AnIntactRuntimeRuns) {
    const auto status = start();
    ASSERT_TRUE(status) << status.error();
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();
    ASSERT_TRUE(request_server_stop(state));
    ASSERT_TRUE(test::wait_until([&] { return idle(); }));
    EXPECT_EQ(phase_now(), phase::stopped);
}

TEST_F(RuntimeStartTest, AChangedRuntimeFileKeepsJavaFromStarting) {
    auto bytes = test::TempDir::read(server_dir / runtime_jar);
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    temp.write(fs::relative(server_dir / runtime_jar, temp.path()).string(), bytes);
    const auto refused = start();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Runtime file changed: " + runtime_jar + ". Reinstall the selected server software.");
    EXPECT_TRUE(runtime_jar.starts_with("runtime-"));
    EXPECT_EQ(phase_now(), phase::error);
    EXPECT_EQ(java_running_in(server_dir), -1);
}

}  // namespace
}  // namespace ruvo::server

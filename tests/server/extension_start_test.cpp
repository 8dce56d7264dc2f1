// The start of a FakeServer with managed content: the content check runs before Java is looked
// for, and an edited file keeps the server from starting.

#include <gtest/gtest.h>

#include "extension_fixture.hpp"
#include "leaves_no_server.hpp"
#include "process_server_pid.hpp"
#include "server/admin/server_start.hpp"
#include "server_state_reads.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;

// Starts a server whose only managed content is one datapack and uses the error that comes back to
// tell how far the start got. Setup demands a Java version that cannot be found, so content that
// passes its check leads to the Java error and content that fails leads to its own. Each test
// therefore ends without a running server.
class ExtensionStart : public LeavesNoServerBehind<> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        // Java 29 cannot be found: a start that gets past the content check fails there.
        test::lay_out_fake_server(server_dir, {.port = port, .java_major = 29});
        temp.write("servers/local/world/datapacks/pack.zip", "pack bytes");
        Extension pack{.project_id = "PACK0001", .version_id = "v1", .title = "Pretty Pack", .kind = "datapack",
                       .engine = "vanilla", .world = "world", .path = "world/datapacks/pack.zip",
                       .hash = test::sha256_of("pack bytes"), .enabled = true, .game_versions = {"1.20.1"}};
        ASSERT_TRUE(write_extensions_json(server_dir / "ruvo-extensions.json", {pack}));
    }
    Result<LocalServerStatus> start() {
        const std::shared_ptr<core::AppHandle> handle = app;
        return test::run_on_runtime(start_local_server(handle, state, hosting, StartOptions{}));
    }

    std::uint16_t port = test::free_loopback_port();
    // Reads `port`, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp.path());
    fs::path server_dir = temp / "servers" / "local";
    LocalServerState state;
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
};

TEST_F(ExtensionStart, AnEditedFileStopsTheStartBeforeJava) {
    const auto intact = start();
    ASSERT_FALSE(intact);
    // Getting as far as Java proves that the intact pack passed.
    EXPECT_TRUE(intact.error().starts_with("Java 29 is required")) << intact.error();

    temp.write("servers/local/world/datapacks/pack.zip", "edited");
    const auto edited = start();
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error(), "Pretty Pack was changed or is missing. Reinstall it before starting.");
    // The refusal must also reach the server state, and the claim must be released.
    EXPECT_EQ(state_reads::message_of(state), edited.error());
    EXPECT_FALSE(state_reads::is_busy(state));
    EXPECT_EQ(test_support::process_running_in(server_dir), -1);
}

}  // namespace
}  // namespace ruvo::server

// The start through ruvo-call's one call: the answer, and no server left behind once the tool
// has ended.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

// Looks through the working directory links under /proc. Entries that are no process, and
// processes whose link may not be read, set the error code instead of throwing and are passed
// over.
bool a_process_works_in(const std::filesystem::path& dir) {
    // The links hold resolved paths, so the folder's path is resolved too before they are
    // compared.
    const auto wanted = std::filesystem::weakly_canonical(dir);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "cwd", error) == wanted && !error) return true;
    }
    return false;
}

TEST(ServerStartCall, AnswersStartingAndLeavesNoServerBehind) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    test::TempDir home;
    // The same free port goes to the fake server's layout and into the child's environment, so
    // that both sides mean the same one.
    const std::uint16_t port = test::free_loopback_port();
    const auto server_dir = home / "RUVO" / "servers" / "local";
    test::lay_out_fake_server(server_dir, {.port = port});
    const auto run = call_child::run_ruvo_call(home.path(), {"local_server_start"},
                                               {{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port)}});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const auto status = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(status["phase"], "starting");
    EXPECT_EQ(status["logs"].size(), 1u);
    EXPECT_EQ(status["file_busy"], false);
    EXPECT_FALSE(a_process_works_in(server_dir)) << "the server outlived the tool: " << run.err;
}

}  // namespace
}  // namespace ruvo::tools

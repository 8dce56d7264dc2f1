// A launch cancelled while the installation downloads: the call ends with "LAUNCH_CANCELLED",
// what was installed before stays, and no temporary file is left.

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "mods/mod_file_install.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The installation as a scope's work, in a game directory of the test's own.
struct InstallInFolder {
    std::shared_ptr<core::AppHandle> app;
    fs::path game_dir;
    ModInstallRequest request;
    // The scope calls this with its own stop, and moving that into the install is what lets a
    // cancel of the scope reach the running download.
    boost::asio::awaitable<Result<ModInstallResult>> operator()(launch::LaunchStop stop) const {
        return install_mod_files_in_folder(app, core::http::shared_http_client(), game_dir, request, std::move(stop));
    }
};

class ModFileCancel : public test::TempDirTest {};

TEST_F(ModFileCancel, ACancelDuringADownloadEndsTheInstallation) {
    test::FakeHttpServer server;
    server.route("GET", "/a.jar", {.body = "alpha"});
    // One byte each 200 ms makes the 64 bytes last about 12.8 s, so the cancel lands in mid-body.
    // An install that ignored it would still end within the 30 s wait below and fail on its
    // outcome rather than on time.
    server.route("GET", "/slow.jar", {.body = std::string(64, 'x'), .trickle = test::Trickle{.bytes = 1, .every = 200ms}});
    auto app = std::make_shared<test::RecordingAppHandle>();
    const fs::path pack = temp / "game/cloud-mods/pack";
    // never.jar points at the route that answers at once, so nothing but the cancel can keep it
    // out of the folder.
    const InstallInFolder work{
        .app = app,
        .game_dir = temp / "game",
        .request = {.folder = pack.string(),
                    .files = {{"a.jar", server.url("/a.jar"), core::digest_hex("alpha", "sha1").value()},
                              {"slow.jar", server.url("/slow.jar"), std::nullopt},
                              {"never.jar", server.url("/a.jar"), std::nullopt}}}};
    auto running = test::start_on_runtime(launch::run_in_launch_preparation(std::nullopt, work));

    const auto asked_for_slow = [&] {
        for (const auto& request : server.requests()) {
            if (request.path() == "/slow.jar") return true;
        }
        return false;
    };
    // A cancel sent sooner could come before a.jar is in place, and the folder check at the end
    // would then fail.
    ASSERT_TRUE(test::wait_until(asked_for_slow));
    test::run_on_runtime(launch::cancel_launch_preparation());

    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    const Result<ModInstallResult> outcome = running.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "LAUNCH_CANCELLED");
    // The whole listing is compared, so a partial slow.jar or a temporary file left in the pack
    // folder fails here as well.
    EXPECT_EQ(test::names_in(pack), std::vector<std::string>{"a.jar"});
    const std::vector<std::string> names = app->event_names();
    // The list is exact and in order: one more event after the cancel would fail.
    EXPECT_EQ(names, (std::vector<std::string>{"mods:progress", "mods:log", "mods:progress"}));
}

}  // namespace
}  // namespace ruvo::mods

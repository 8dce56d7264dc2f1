/*
 * Runs install_app_update against a faked update host and a launcher file in a temporary folder.
 * The order the tests pin down is: fetch the notice, download, check the signature, let the exit
 * path prepare, replace the file, start the new launcher, ask the app to exit. A failure at one
 * step must leave the later ones undone. The seams record what would have happened outside:
 * started holds the commands to launch, app the exit requests, and the exit path its calls.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/launcher_roles.hpp"
#include "update/commands.hpp"
#include "update_fixture.hpp"

namespace ruvo::update {
namespace {

using test::FakeExitPreparation;
using test::ReleaseFile;
using test::TempDir;

class InstallTest : public test::UpdateHostTest {
protected:
    Result<void> install(std::shared_ptr<ExitPreparation> exit, bool beta = false) {
        return install_app_update(app, beta, settings(), seams(std::move(exit)));
    }

    // Nothing happened to the running launcher: its file, its exit, no fresh launcher.
    void expect_untouched() {
        EXPECT_EQ(TempDir::read(installed), old_launcher);
        // Listing the folder also catches a half-written download left beside the launcher.
        EXPECT_EQ(test::names_in(installed.parent_path()), std::vector<std::string>{"ruvo"});
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(app.exit_requests().empty());
    }
};

TEST_F(InstallTest, ASignedReleaseReplacesTheLauncherWhichRestartsAndExits) {
    for (bool legacy : {false, true}) {
        // Both passes share one fixture. started can be emptied, while the app's exit requests
        // pile up and are counted from where they stood; the file's bytes differ per pass, so the
        // second cannot succeed on the first one's result.
        started.clear();
        const auto exits_before = app.exit_requests().size();
        const ReleaseFile file{.bytes = legacy ? "legacy-signed launcher" : "prehash-signed launcher", .legacy = legacy};
        offer(false, "1.2.0", file);
        const auto exit = std::make_shared<FakeExitPreparation>();
        const auto installed_update = install(exit);
        ASSERT_TRUE(installed_update) << installed_update.error();
        EXPECT_EQ(TempDir::read(installed), file.bytes);
        struct stat info{};
        ASSERT_EQ(::stat(installed.c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also carries; 0755 means the new file can
        // be run.
        EXPECT_EQ(info.st_mode & 0777, 0755u);
        EXPECT_EQ(test::names_in(installed.parent_path()), std::vector<std::string>{"ruvo"});
        EXPECT_EQ(exit->calls, 1);
        EXPECT_EQ(app.exit_requests().size(), exits_before + 1);
        EXPECT_EQ(app.exit_requests().back(), 0);
        EXPECT_EQ(started.size(), 1u);
    }
}

TEST_F(InstallTest, TheRestartGetsTheOwnArgumentsAsAVectorWithoutLauncherLinks) {
    offer(false, "1.2.0");
    ASSERT_TRUE(install(std::make_shared<FakeExitPreparation>()));
    ASSERT_EQ(started.size(), 1u);
    const auto& command = started[0];
    EXPECT_EQ(command.program, installed.string());
    // Links of both schemes in any case go; one that is no link stays, quotes and all.
    EXPECT_EQ(command.args, (std::vector<std::string>{"--minimized", "rudovevuzeva:/not-a-link", "", "a b"}));
    EXPECT_EQ(command.placement, platform::JobPlacement::breakaway);
    const auto environment = command.environment.entries().value();
    for (const auto& entry : environment) {
        // The equals sign makes this match the exact variable, not a longer name that begins the
        // same.
        EXPECT_FALSE(entry.starts_with(std::string(core::crash_supervisor_variable) + "=")) << entry;
        EXPECT_FALSE(entry.starts_with(std::string(core::supervisor_pipe_variable) + "=")) << entry;
    }
}

TEST_F(InstallTest, ABadSignatureInstallsAndStartsNothing) {
    const std::string real = "the signed launcher";
    const std::string forged = "a forged launcher";
    server.route("GET", "/releases/forged", test::FakeResponse{.body = forged});
    // Three ways to be wrong: the known key over other bytes, another key over the very bytes
    // served, and a text that neither key made here.
    const auto signature = test::base64(test::MinisignKey::trusted().sign(real));
    const auto other = test::base64(test::MinisignKey::other().sign(forged));
    for (const auto& signed_with : {signature, other, std::string("bm90IGEgc2lnbmF0dXJl")}) {
        answer(false, {.body = notice("1.2.0", server.url("/releases/forged"), signed_with, std::nullopt).dump()});
        const auto exit = std::make_shared<FakeExitPreparation>();
        const auto installed_update = install(exit);
        ASSERT_FALSE(installed_update);
        EXPECT_TRUE(installed_update.error().starts_with("The downloaded update was refused: ")) << installed_update.error();
        EXPECT_EQ(exit->calls, 0);
        expect_untouched();
    }
}

TEST_F(InstallTest, ADownloadThatFailsInstallsNothing) {
    offer(false, "1.2.0");
    // Set after offer(), this takes the place of the good download while the notice still stands,
    // so the failure is the download's alone.
    server.route("GET", "/releases/1.2.0", test::FakeResponse{.status = 404});
    const auto installed_update = install(std::make_shared<FakeExitPreparation>());
    ASSERT_FALSE(installed_update);
    EXPECT_EQ(installed_update.error(), "Download request failed with status: 404 Not Found");
    expect_untouched();
    const auto download = requests_to("/releases/1.2.0");
    ASSERT_EQ(download.size(), 1u);
    EXPECT_EQ(download[0].headers.get("Accept"), "application/octet-stream");
    EXPECT_EQ(download[0].headers.get("User-Agent"), updater_user_agent());
}

TEST_F(InstallTest, NothingNewerIsNoUpdate) {
    for (bool equal : {true, false}) {
        // An equal version and no release at all are one error here, whereas the check alone
        // answers both with an empty optional.
        if (equal) offer(false, "1.0.0");
        else answer(false, {.status = 204});
        const auto installed_update = install(std::make_shared<FakeExitPreparation>());
        ASSERT_FALSE(installed_update);
        EXPECT_EQ(installed_update.error(), "No update available.");
        expect_untouched();
    }
}

TEST_F(InstallTest, TheArgumentChoosesTheChannel) {
    offer(true, "1.3.0-beta.1", {.bytes = "beta launcher"});
    answer(false, {.status = 204});
    EXPECT_EQ(install(std::make_shared<FakeExitPreparation>(), false).error(), "No update available.");
    ASSERT_TRUE(install(std::make_shared<FakeExitPreparation>(), true));
    EXPECT_EQ(TempDir::read(installed), "beta launcher");
}

TEST_F(InstallTest, ALauncherThatCannotCloseYetInstallsNothing) {
    offer(false, "1.2.0");
    // Given a text, the fake exit path refuses with it. It is called once and the file stays old,
    // so preparing comes before replacing.
    const auto refusing = std::make_shared<FakeExitPreparation>("The local server could not be stopped: busy");
    const auto installed_update = install(refusing);
    ASSERT_FALSE(installed_update);
    EXPECT_EQ(installed_update.error(), "The local server could not be stopped: busy");
    EXPECT_EQ(refusing->calls, 1);
    expect_untouched();

    const auto without_exit_path = install(nullptr);
    ASSERT_FALSE(without_exit_path);
    EXPECT_EQ(without_exit_path.error(), "RUVO cannot close for an update yet.");
    expect_untouched();
    // Refused installs leave the way open for the next one.
    ASSERT_TRUE(install(std::make_shared<FakeExitPreparation>()));
}

// An exit path that, while it runs, tries a second installation.
class InstallingAgain : public ExitPreparation {
public:
    explicit InstallingAgain(std::function<Result<void>()> again) : again_(std::move(again)) {}
    Result<void> prepare_for_exit() override {
        // Keeps the inner result and still reports success, so the outer installation runs on to
        // its end.
        second = again_();
        return {};
    }
    // Empty until the exit path has run, which tells a second try that never happened from one
    // that was refused.
    std::optional<Result<void>> second;

private:
    std::function<Result<void>()> again_;
};

TEST_F(InstallTest, OneInstallationAtATime) {
    offer(false, "1.2.0");
    // The inner call runs inside the outer one's exit step, so the overlap is certain and needs no
    // timing. It has to be refused at once: waiting for the outer call to finish would hang here.
    const auto nested = std::make_shared<InstallingAgain>([&] { return install(std::make_shared<FakeExitPreparation>()); });
    ASSERT_TRUE(install(nested));
    ASSERT_TRUE(nested->second);
    ASSERT_FALSE(*nested->second);
    EXPECT_EQ(nested->second->error(), "An update is being installed already.");
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(InstallTest, AFailedRestartIsReportedAfterTheFileIsInPlace) {
    offer(false, "1.2.0");
    auto failing = seams(std::make_shared<FakeExitPreparation>());
    failing.start = [](platform::Command) -> Result<void> { return fail("No such file or directory (os error 2)"); };
    const auto installed_update = install_app_update(app, false, settings(), failing);
    ASSERT_FALSE(installed_update);
    EXPECT_EQ(installed_update.error(),
              "The update is installed, but RUVO could not be started again: No such file or directory (os error 2)");
    // The exit is asked for only after a successful start, so the old launcher keeps running when
    // the new one does not come up.
    EXPECT_TRUE(app.exit_requests().empty());
}

}  // namespace
}  // namespace ruvo::update

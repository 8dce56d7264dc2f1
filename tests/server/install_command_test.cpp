/*
 * Runs the install command from end to end against a fake download service and a temporary home
 * folder. The fixture points the endpoints at the fake, then each test calls install() and looks
 * at three things: the returned status, the shared state behind its lock, and the files under
 * servers/local. Together the tests fix the order of the work: input checks, claiming the server,
 * download, then the owner's list entries. They also fix which phase a failure leaves behind.
 */
#include "server/software/install_server.hpp"

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;
using test::FakeMojangServices;

constexpr std::string_view install_owner_uuid = "11111111-aaaa-bbbb-cccc-000000000001";

class InstallCommand : public ::testing::Test {
protected:
    // The defaults form a request that succeeds, so a test passes only the arguments it wants to
    // vary. Leaving out the two optional flags means the caller said nothing, which is distinct
    // from false.
    Result<LocalServerStatus> install(std::string name = "Test", std::string version = "1.20.1", bool eula = true,
                                      std::optional<bool> whitelisted = std::nullopt,
                                      std::optional<bool> admin = std::nullopt, std::uint16_t memory = 1024) {
        return local_server_install(app, state, std::move(name), std::move(version), memory, eula, whitelisted, admin);
    }
    // The active id must match an entry in the accounts list, so both are built from the same
    // constant.
    void sign_in() {
        home.write("accounts.json", std::string(R"({"active_account_id":")") + std::string(install_owner_uuid) +
                                        R"(","accounts":[{"id":")" + std::string(install_owner_uuid) + R"(","username":"Owner"}]})");
    }
    // Copies the text while the temporary lock is held, so the result stays valid after the lock
    // is released.
    std::string phase() { return std::string(state.data->lock()->phase); }

    // Member order matters here: the endpoints are set from the fake, and the app handle and dir
    // are built from home, so each must be declared after what it uses.
    FakeMojangServices mojang{{.default_port = true}};
    test::ScopedEndpoints endpoints{[this](auto& e) { mojang.apply_to(e); }};
    test::TempDir home;
    test::RecordingAppHandle app{home.path()};
    LocalServerState state;
    test::ScopedEnv port{"RUVO_LOCAL_HOSTING_PORT", "25570"};
    fs::path dir = home / "servers" / "local";
};

TEST_F(InstallCommand, InstallsTheOfficialServerAndReportsInTheConsole) {
    const auto status = install();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->phase, "stopped");
    ASSERT_TRUE(status->installed);
    const auto& config = *status->installed;
    // "s-" followed by 16 more characters.
    EXPECT_EQ(config.id.size(), 18u);
    EXPECT_TRUE(config.id.starts_with("s-"));
    EXPECT_EQ(config.java_major, 17u);
    EXPECT_EQ(config.port, 25570);
    const std::string jar = mojang.served(mojang.server_jar_path("1.20.1"));
    EXPECT_EQ(config.jar_sha1, core::digest_hex(jar, "sha1").value());
    // Compared byte for byte, so key order, the two-space indent, the null runtime and the missing
    // final newline are part of the stored format.
    EXPECT_EQ(test::TempDir::read(dir / "ruvo-server.json"),
              "{\n  \"id\": \"" + config.id + "\",\n  \"name\": \"Test\",\n  \"version\": \"1.20.1\",\n"
              "  \"memory_mb\": 1024,\n  \"java_major\": 17,\n  \"jar_sha1\": \"" + config.jar_sha1 + "\",\n"
              "  \"port\": 25570,\n  \"engine\": \"vanilla\",\n  \"runtime\": null\n}");
    EXPECT_EQ(test::TempDir::read(dir / "eula.txt"), "# Accepted explicitly in RUVO server setup\neula=true\n");
    // Written even though nobody is signed in and no list was asked for.
    EXPECT_EQ(test::TempDir::read(dir / "ruvo-owner-initialized.json"), "true");
    EXPECT_FALSE(fs::exists(dir / "whitelist.json"));
    ASSERT_GE(status->logs.size(), 3u);
    EXPECT_EQ(status->logs.front(), "Downloading official Minecraft 1.20.1 server\u2026");
    // The closing message comes after the download has reported 100%, so that progress line is
    // second from the end.
    EXPECT_EQ(status->logs[status->logs.size() - 2], "Downloading server: 100%");
    EXPECT_EQ(status->logs.back(), "Server installed. Start it when you are ready.");
    // A leftover staging folder would show up here as a second name.
    EXPECT_EQ(test::names_in(home / "servers"), (std::vector<std::string>{"local"}));
    EXPECT_EQ(state.data->lock()->config, config);
}

TEST_F(InstallCommand, ChecksItsInputsInOrderBeforeAnyFile) {
    struct Case {
        std::string what;
        std::function<Result<LocalServerStatus>()> call;
        std::string error;
    };
    // The first row is wrong in two ways, no consent and an empty name, and the EULA message wins.
    // The snapshot row passes the plain input checks and is refused only once the release list is
    // consulted.
    const std::vector<Case> cases{
        {"EULA before the name", [&] { return install("", "1.20.1", false); },
         "Read and accept the Minecraft EULA before installing a server."},
        {"empty name", [&] { return install(""); }, "Choose a server name with 1–48 characters."},
        {"bad version", [&] { return install("Test", "1.20.1/../x"); }, "Invalid Minecraft version."},
        {"too little memory", [&] { return install("Test", "1.20.1", true, {}, {}, 256); },
         "Choose 512–8192 MB of memory and a valid local port."},
        {"a snapshot", [&] { return install("Test", "26.3-snapshot-9"); }, "Choose an official Minecraft release."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::error_of(c.call()), c.error) << c.what;
        EXPECT_FALSE(fs::exists(dir)) << c.what;
    }
    EXPECT_EQ(phase(), "error");  // the snapshot failed inside the operation
    {
        // The port is judged before everything else: this call also lacks consent and a name, yet
        // the port message is returned. The inner scope restores the valid port for the check
        // below.
        test::ScopedEnv bad_port{"RUVO_LOCAL_HOSTING_PORT", "70000"};
        EXPECT_EQ(test::error_of(install("", "1.20.1", false)), "The local server port is invalid.");
    }
    // Set last because the flag stays on for the rest of this test.
    state.closing->store(true);
    EXPECT_EQ(test::error_of(install()), "RUVO is closing.");
}

TEST_F(InstallCommand, KeepsAnExistingServer) {
    home.write("servers/local/world/level.dat", "mine");
    EXPECT_EQ(test::error_of(install()), "A local server already exists. Its files and world will be kept.");
    EXPECT_EQ(test::names_in(dir), (std::vector<std::string>{"world"}));
    // The refusal comes before any network request, not just before the files are written.
    EXPECT_EQ(mojang.count(FakeMojangServices::manifest_path()), 0u);
}

TEST_F(InstallCommand, RefusesWhileAnotherOperationHoldsTheServer) {
    // Kept in a local variable so the operation is still held when install() runs.
    auto other = begin_server_operation(state, "starting");
    ASSERT_TRUE(other);
    EXPECT_EQ(test::error_of(install()), "Another server operation is already in progress.");
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(InstallCommand, AFailedDownloadEndsInErrorWithNothingLeft) {
    mojang.fail(mojang.server_jar_path("1.20.1"), 404);
    EXPECT_EQ(test::error_of(install()), "404 Not Found");
    EXPECT_EQ(phase(), "error");
    EXPECT_EQ(state.data->lock()->message, "404 Not Found");
    EXPECT_EQ(test::names_in(home / "servers"), std::vector<std::string>{});
    // Status 0 clears the forced failure. The second attempt then succeeds, which shows that the
    // error phase does not block a retry and that no remains are mistaken for an existing server.
    mojang.fail(mojang.server_jar_path("1.20.1"), 0);
    const auto again = install();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->phase, "stopped");
}

TEST_F(InstallCommand, PutsTheSignedInOwnerOnTheListsAsAsked) {
    struct Case {
        std::string what;
        bool signed_in;
        std::optional<bool> whitelisted;
        std::optional<bool> admin;
        bool whitelist;
        bool ops;
    };
    // Operator rights are granted only together with the whitelist: admin alone writes neither
    // file. Without a signed-in account both requests are ignored and the install still succeeds.
    const std::vector<Case> cases{
        {"whitelist only", true, true, false, true, false},
        {"whitelist and operator", true, true, true, true, true},
        {"operator alone is not asked for", true, false, true, false, false},
        {"nobody signed in", false, true, true, false, false},
        {"options absent", true, std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // An existing server folder would make the next install refuse, and an old accounts file
        // would leave the "nobody signed in" row with an owner.
        fs::remove_all(home / "servers");
        fs::remove(home / "accounts.json");
        if (c.signed_in) sign_in();
        const auto status = install("Test", "1.20.1", true, c.whitelisted, c.admin);
        ASSERT_TRUE(status) << c.what << ": " << status.error();
        EXPECT_EQ(fs::exists(dir / "whitelist.json"), c.whitelist) << c.what;
        EXPECT_EQ(fs::exists(dir / "ops.json"), c.ops) << c.what;
        if (c.whitelist) {
            EXPECT_NE(test::TempDir::read(dir / "whitelist.json").find(install_owner_uuid), std::string::npos) << c.what;
        }
        EXPECT_EQ(test::TempDir::read(dir / "ruvo-owner-initialized.json"), "true") << c.what;
    }
}

TEST_F(InstallCommand, AnUnreadableAccountStoreFailsAfterTheInstall) {
    // A directory in place of the file makes reading the accounts fail.
    fs::create_directories(home / "accounts.json");
    const auto status = install("Test", "1.20.1", true, true, false);
    EXPECT_FALSE(status);
    // The account store is read after the server is in place, so the caller gets an error while
    // the phase is "stopped" and the jar remains.
    EXPECT_EQ(phase(), "stopped");
    EXPECT_TRUE(fs::exists(dir / "server.jar"));
}

}  // namespace
}  // namespace ruvo::server

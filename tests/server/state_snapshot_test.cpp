/*
 * Polls one shared server state against a temporary folder and compares the reported status with
 * what lies on disk, then checks how the server folder and port are chosen. The snapshot tests
 * prepare files or edit the state through its lock, then call poll(), which hands both to
 * local_server_state_snapshot. The state lives as long as the test, so a later poll still sees
 * what an earlier one read, and several tests depend on that order. The last three tests need no
 * server state.
 */
#include "server/software/local_server_status.hpp"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "server/software/version_transaction.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

constexpr const char* valid_config = R"({"id":"local","name":"Friends","version":"1.21.4","memory_mb":2048,
"java_major":21,"jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566,"engine":"vanilla","runtime":null})";

// Turns down each stop request. The tests need just a sender that is not null, because an attached
// sender is what makes the state count as a running process.
struct NoRoomStopSender : StopRequestSender {
    bool try_send() override { return false; }
};

class ServerSnapshot : public test::TempDirTest {
protected:
    LocalServerStatus poll() { return local_server_state_snapshot(state, temp.path()); }
    std::string poll_json() { return json::write_record_compact(poll()); }
    void write_config(std::string_view text = valid_config) { temp.write("ruvo-server.json", text); }

    LocalServerState state;
};

TEST_F(ServerSnapshot, NothingInstalledIsTheEmptyStatus) {
    EXPECT_EQ(poll_json(), R"({"phase":"not-installed","installed":null,"message":null,"logs":[],"file_busy":false})");
}

TEST_F(ServerSnapshot, AValidFileMakesTheServerStoppedAndADeletedOneKeepsWhatWasRead) {
    write_config();
    auto status = poll();
    EXPECT_EQ(status.phase, "stopped");
    ASSERT_TRUE(status.installed);
    EXPECT_EQ(status.installed->name, "Friends");
    EXPECT_EQ(json::to_json_value(status)["installed"].dump(),
              R"({"id":"local","name":"Friends","version":"1.21.4","memory_mb":2048,"java_major":21,)"
              R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566,"engine":"vanilla","runtime":null})");

    // With the file gone the second poll must equal the first: a missing file is no error and does
    // not clear the configuration already held.
    std::filesystem::remove(temp / "ruvo-server.json");
    EXPECT_EQ(poll(), status);
}

TEST_F(ServerSnapshot, AnInvalidFileShowsAsErrorUntilAReload) {
    write_config();
    ASSERT_EQ(poll().phase, "stopped");
    // Well-formed JSON that lacks the other fields, so it is refused as a configuration and not as
    // unreadable text.
    write_config(R"({"name":"broken"})");
    auto status = poll();
    EXPECT_EQ(status.phase, "error");
    EXPECT_EQ(status.message, std::string(config_invalid_text));
    ASSERT_TRUE(status.installed) << "the held configuration stays";

    write_config(std::string(valid_config).replace(std::string(valid_config).find("Friends"), 7, "Repaired"));
    status = poll();
    EXPECT_EQ(status.phase, "error") << "only an operation or a reload clears it";
    EXPECT_EQ(status.installed->name, "Repaired");

    reload_server_config(state, temp.path());
    status = poll();
    EXPECT_EQ(status.phase, "stopped");
    EXPECT_EQ(status.message, std::nullopt);
}

TEST_F(ServerSnapshot, AFailedVersionRecoveryStopsTheConfigurationRead) {
    write_config();
    // The journal is an object where an array is expected. The configuration beside it is valid,
    // so the empty installed value shows that recovery comes before the read.
    temp.write(software::version_journal_file_name, "{}");
    const auto status = poll();
    EXPECT_EQ(status.phase, "error");
    EXPECT_EQ(status.message, "Version recovery journal is invalid.");
    EXPECT_EQ(status.installed, std::nullopt);
}

TEST_F(ServerSnapshot, ABusyServerIsNotReadFromDisk) {
    write_config();
    {
        // The claim lasts until the block ends. While it is held, poll() reports the untouched
        // state even though a valid file is there.
        auto change = ensure_server_stopped(state);
        ASSERT_TRUE(change);
        const auto status = poll();
        EXPECT_EQ(status.phase, "not-installed");
        EXPECT_EQ(status.installed, std::nullopt);
        EXPECT_TRUE(status.file_busy);
    }
    auto start = begin_server_operation(state, phase::starting);
    ASSERT_TRUE(start);
    EXPECT_TRUE(poll().file_busy) << "a start before its spawn";
    // With a sender attached and the operation finished, file_busy drops to false, yet the
    // configuration stays unread: the attached process alone keeps poll() off the disk.
    state.data->lock()->stop_sender = std::make_shared<NoRoomStopSender>();
    start->mark_finished();
    EXPECT_FALSE(poll().file_busy) << "a running process";
    EXPECT_EQ(poll().installed, std::nullopt);
}

TEST_F(ServerSnapshot, ReloadLeavesAnAttachedServersErrorAndIgnoresABadFile) {
    write_config(R"(not json)");
    state.data->lock()->phase = phase::error;
    reload_server_config(state, temp.path());
    EXPECT_EQ(state.data->lock()->phase, phase::error);
    EXPECT_EQ(state.data->lock()->config, std::nullopt);

    write_config();
    // The same error phase would be cleared by a reload of a stopped server. With a sender
    // attached the reload takes the configuration but leaves the phase.
    state.data->lock()->stop_sender = std::make_shared<NoRoomStopSender>();
    reload_server_config(state, temp.path());
    EXPECT_EQ(state.data->lock()->phase, phase::error);
    EXPECT_TRUE(state.data->lock()->config);
}

TEST_F(ServerSnapshot, ClearingTheLogKeepsLinesThatComeLater) {
    state.data->lock()->console_log = {"one", "two"};
    local_server_clear_logs(state);
    state.data->lock()->console_log.push_back("three");
    EXPECT_EQ(poll().logs, std::vector<std::string>{"three"});
}

TEST(LocalServerPlace, TheFolderIsUnderAppDataAndNeverMissingSilently) {
    test::RecordingAppHandle with_data(std::filesystem::path("/data/RUVO"));
    EXPECT_EQ(local_server_dir(with_data), std::filesystem::path("/data/RUVO/servers/local"));
    // Without a data folder the result is an error and not a relative path.
    test::RecordingAppHandle without_data;
    EXPECT_EQ(test::error_of(local_server_dir(without_data)), no_app_data_dir_text);
}

TEST(LocalServerPlace, PortVariableIsStrict) {
    // An unset value gives the default, but an empty one is an error. One plus sign and leading
    // zeros are accepted, so "007" is 7, while 0 and 65536 fall just outside the range.
    const struct {
        std::optional<std::string_view> value;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {std::nullopt, 25566}, {"25566", 25566}, {"+25566", 25566}, {"1", 1}, {"65535", 65535}, {"007", 7},
        {" 25566", {}},        {"25566 ", {}},   {"", {}},          {"+", {}}, {"-", {}},        {"-1", {}},
        {"0", {}},             {"65536", {}},    {"99999999999", {}}, {"2556a", {}}, {"++1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value.value_or("(unset)")));
        const auto port = parse_local_server_port(c.value);
        if (c.port) {
            EXPECT_EQ(port, *c.port);
        } else {
            EXPECT_EQ(test::error_of(port), invalid_port_text);
        }
    }
}

TEST(LocalServerPlace, PortComesFromTheEnvironment) {
    {
        test::ScopedEnv unset("RUVO_LOCAL_HOSTING_PORT", nullptr);
        EXPECT_EQ(local_server_port(), 25566);
    }
    {
        test::ScopedEnv set("RUVO_LOCAL_HOSTING_PORT", "+30000");
        EXPECT_EQ(local_server_port(), 30000);
    }
    {
        // The byte 0xFF cannot occur in UTF-8.
        test::ScopedEnv bad("RUVO_LOCAL_HOSTING_PORT", "\xff");
        EXPECT_EQ(local_server_port(), 25566) << "a value that is not Unicode counts as unset";
    }
}

}  // namespace
}  // namespace ruvo::server

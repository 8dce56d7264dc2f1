// The local server's commands through ruvo-call: the real dispatcher in a child process whose
// application data folder is the test's.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server_call_fixture.hpp"

namespace ruvo::tools {
namespace {

class ServerCalls : public ServerCallTest {
protected:
    void install() {
        write_server_config();
        temp.write("RUVO/servers/local/server.properties", "server-port=25566\n");
    }
};

TEST_F(ServerCalls, StatusOfNoServer) {
    // Having no server is an answer rather than a failure, so the code is 0 and the phase carries
    // the news.
    const auto run = call({"local_server_status"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "{\"phase\":\"not-installed\",\"installed\":null,\"message\":null,\"logs\":[],\"file_busy\":false}\n");
    EXPECT_FALSE(std::filesystem::exists(temp / "RUVO/servers")) << "a poll creates nothing";
}

TEST_F(ServerCalls, AnInstalledServerIsStoppedAndItsSettingsSave) {
    install();
    auto run = call({"local_server_status"});
    ASSERT_EQ(run.code, 0) << run.err;
    auto status = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(status["phase"], "stopped");
    EXPECT_EQ(status["installed"]["id"], "local");
    EXPECT_EQ(status["installed"]["engine"], "vanilla");

    // The argument says memoryMb where the status says memory_mb. Both new values differ from the
    // 2048 and Friends that install() wrote, so a save that changed nothing would show below.
    run = call({"local_server_save_settings", R"({"properties":{},"memoryMb":3072,"name":"Renamed"})"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "null\n");
    // This status comes from a new process and so reads what the save left on disk, not something
    // kept in memory.
    status = nlohmann::ordered_json::parse(call({"local_server_status"}).out);
    EXPECT_EQ(status["installed"]["name"], "Renamed");
    EXPECT_EQ(status["installed"]["memory_mb"], 3072);
}

TEST_F(ServerCalls, StopAndSaveWithoutAServerAreRefused) {
    auto run = call({"local_server_stop"});
    // A refusal is exit code 1 with its text as a plain line on standard output, not as a JSON
    // string.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "The server is not running.\n");
    run = call({"local_server_save_settings", R"({"properties":{},"memoryMb":3072,"name":"Renamed"})"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "Server configuration is missing.\n");
}

}  // namespace
}  // namespace ruvo::tools

// The official install through ruvo-call: the real dispatcher in a child process, its endpoints
// pointed at the loopback fake of Mojang's hosts (on their own names and port 443).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

namespace fs = std::filesystem;

// The child shares no memory with the test, so the fake's addresses reach it through a file: each
// call writes the record into the temporary folder and names that file in RUVO_ENDPOINTS. The same
// folder is the child's home, which is why the tests can look for the installed server below it.
class InstallCalls : public test::TempDirTest {
protected:
    call_child::RuvoCallOutcome call(std::vector<std::string> args) {
        core::http::Endpoints record;
        mojang.apply_to(record);
        temp.write("endpoints.json", nlohmann::json{{"mojang_meta", record.mojang_meta},
                                                    {"host_map", record.host_map},
                                                    {"extra_ca_file", record.extra_ca_file.string()}}
                                         .dump());
        // The first test expects 25570 back as the installed port, so the two must change
        // together.
        return call_child::run_ruvo_call(temp.path(), std::move(args),
                                         {{"RUVO_ENDPOINTS", (temp / "endpoints.json").string()},
                                          {"RUVO_LOCAL_HOSTING_PORT", "25570"}});
    }

    test::FakeMojangServices mojang{{.default_port = true}};
};

TEST_F(InstallCalls, InstallsTheOfficialServerAndAnswersStopped) {
    auto run = call({"local_server_install", R"({"name":"Test","version":"1.20.1","memoryMb":1024,"eulaAccepted":true})"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // Parsing takes the whole standard output as one JSON value; a log or event line beside the
    // answer would make it throw.
    const auto status = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(status["phase"], "stopped");
    const auto& installed = status["installed"];
    EXPECT_EQ(installed["id"].get<std::string>().size(), 18u);
    EXPECT_EQ(installed["java_major"], 17);
    EXPECT_EQ(installed["port"], 25570);
    EXPECT_EQ(status["logs"].front(), "Downloading official Minecraft 1.20.1 server\u2026");
    EXPECT_EQ(status["logs"].back(), "Server installed. Start it when you are ready.");
    const fs::path dir = temp / "RUVO" / "servers" / "local";
    EXPECT_EQ(test::TempDir::read(dir / "eula.txt"), "# Accepted explicitly in RUVO server setup\neula=true\n");
    EXPECT_EQ(test::TempDir::read(dir / "server.jar"), mojang.served(mojang.server_jar_path("1.20.1")));
    EXPECT_EQ(nlohmann::ordered_json::parse(test::TempDir::read(dir / "ruvo-server.json")), installed);
    // Only the finished folder may remain: a staging folder or journal beside it would show up as
    // a second name.
    EXPECT_EQ(test::names_in(temp / "RUVO" / "servers"), std::vector<std::string>{"local"});

    // The second call meets the folder the first one left in the same home, so it must be refused
    // even though its arguments are valid.
    run = call({"local_server_install", R"({"name":"Test","version":"1.20.1","memoryMb":1024,"eulaAccepted":true})"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "A local server already exists. Its files and world will be kept.\n");
}

TEST_F(InstallCalls, RefusesASnapshotAndLeavesNothing) {
    const auto run = call({"local_server_install", R"({"name":"Test","version":"26.3-snapshot-9","memoryMb":1024,"eulaAccepted":true})"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "Choose an official Minecraft release.\n");
    // The exit code alone would not show a half-made server folder, so its absence is checked too.
    EXPECT_FALSE(fs::exists(temp / "RUVO" / "servers" / "local"));
}

}  // namespace
}  // namespace ruvo::tools

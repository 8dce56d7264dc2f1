// The administration commands through the real dispatcher: ruvo-call in a home of the test's
// own, with the profile API as an https fake at api.mojang.com.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using Json = nlohmann::json;

// Lays out a home folder with one stopped server and runs each command against it through
// ruvo-call. Nothing is shared in memory between the calls, so what one command changes reaches
// the next through the files in that home.
class AdminCalls : public test::TempDirTest {
protected:
    void SetUp() override {
        temp.write("RUVO/servers/local/ruvo-server.json",
                   R"({"name":"Friends","version":"1.21.4","memory_mb":2048,"java_major":21,)"
                   R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566})");
        temp.write("RUVO/servers/local/server.properties", "level-name=world\nmax-players=8\n");
        // The fake's address settings are collected here and written to a file, because ruvo-call
        // is a separate process and cannot see overrides made in this one. It needs the extra CA
        // file to accept the fake's certificate and the host map to reach it under the real host
        // name.
        core::http::Endpoints record;
        api.apply_to(record);
        temp.write("endpoints.json", Json{{"mojang_api", api.origin()},
                                          {"extra_ca_file", record.extra_ca_file.string()},
                                          {"host_map", record.host_map}}
                                         .dump());
        // The API gives the id without dashes; the commands below must answer and store it with
        // dashes.
        api.route("GET", "/users/profiles/minecraft/steve",
                  {.status = 200, .body = R"({"id":"8667ba71b85a4004af54457a9734eed7","name":"Steve"})"});
    }
    // The answer line and the exit code.
    std::pair<int, std::string> call(const std::string& command, const Json& args = Json::object()) {
        // The variable tells the child which endpoints file to read.
        auto outcome = tools::call_child::run_ruvo_call(temp.path(), {command, args.dump()},
                                                        {{"RUVO_ENDPOINTS", (temp / "endpoints.json").string()}});
        // Keeps only the first line of the output; without a newline find gives npos and the whole
        // text is kept.
        return {outcome.code, outcome.out.substr(0, outcome.out.find('\n'))};
    }

    // A member is constructed before SetUp runs, so the origin is known when the endpoints file is
    // written.
    test::FakeHttpServer api{{.https = true, .hosts = {"api.mojang.com"}, .default_port = true}};
};

// The order matters: the whitelist entry and the rule written by the early calls are read back by
// the status call at the end.
TEST_F(AdminCalls, AnswerTheSixRows) {
    using Answer = std::pair<int, std::string>;
    EXPECT_EQ(call("local_server_player_profile", {{"name", "steve"}}),
              (Answer{0, R"({"uuid":"8667ba71-b85a-4004-af54-457a9734eed7","name":"Steve"})"}));
    EXPECT_EQ(call("local_server_player", {{"list", "whitelist"}, {"name", "steve"}, {"add", true}, {"level", 0}}),
              (Answer{0, "null"}));
    // With no server running, the rule is kept on disk, where the status call finds it.
    EXPECT_EQ(call("local_server_set_rules", {{"rules", {{"keepInventory", "true"}}}}), (Answer{0, "null"}));
    EXPECT_EQ(call("local_server_command", {{"command", "gamerule keepInventory false"}}),
              (Answer{1, "Wait until your server is Running before sending commands."}));
    // The refused player limit must stop the whole save; the status below still shows the old
    // max-players of 8.
    EXPECT_EQ(call("local_server_save_settings", {{"properties", {{"max-players", "101"}}}, {"memoryMb", 2048}, {"name", "F"}}),
              (Answer{1, "Invalid value for Player limit."}));

    const auto [code, line] = call("local_server_admin_status");
    ASSERT_EQ(code, 0) << line;
    // Parsed rather than compared as text, so the order of keys in the answer does not matter.
    const auto status = Json::parse(line);
    EXPECT_EQ(status["properties"], (Json{{"level-name", "world"}, {"max-players", "8"}}));
    EXPECT_EQ(status["rules"], (Json{{"keepInventory", "true"}}));
    EXPECT_EQ(status["whitelist"], Json::parse(R"([{"uuid":"8667ba71-b85a-4004-af54-457a9734eed7","name":"Steve"}])"));
    EXPECT_EQ(status["schema"].size(), 35u);
    EXPECT_EQ(api.requests().size(), 2u) << "one lookup for the preview, one for the add";
}

}  // namespace
}  // namespace ruvo::server

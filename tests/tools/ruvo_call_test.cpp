// ruvo-call as a developer runs it: a child process with its own data folders.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "call_output.hpp"
#include "commands/command_table.hpp"
#include "core/http/endpoints.hpp"
#include "ruvo_call_child.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

using Outcome = call_child::RuvoCallOutcome;

class RuvoCall : public test::TempDirTest {
protected:
    Outcome call(std::vector<std::string> args) { return call_child::run_ruvo_call(temp.path(), std::move(args)); }
};

TEST_F(RuvoCall, PrintsASuccessAnswerAsJson) {
    const Outcome running = call({"get_minecraft_running", "{}"});
    EXPECT_EQ(running.code, 0);
    EXPECT_EQ(running.out, "false\n");
    const Outcome endpoint = call({"get_guest_join_endpoint"});
    EXPECT_EQ(endpoint.code, 0);
    EXPECT_EQ(endpoint.out, "{\"host\":\"127.0.0.1\",\"port\":25565}\n");
}

// A JSON rejection is printed as compact JSON, not quoted like a text, and fails like one.
TEST(RuvoCallOutput, EveryAnswerKindOnTheFirstLineAndRejectionsFail) {
    const std::vector<SentEvent> events = {{"", "launch:log", R"("a")"}, {"main", "tick", "1"}};
    struct Case {
        commands::Answer answer;
        std::string first_line;
        int code;
    };
    const Case cases[] = {
        {{true, R"({"a":1})"}, R"({"a":1})", 0},
        {{false, R"(Not "here".)"}, R"(Not "here".)", 1},
        {{false, R"({"message":"No start.","logs":[]})", true}, R"({"message":"No start.","logs":[]})", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_output(c.answer, events), c.first_line + "\nevent launch:log \"a\"\nevent tick 1 (to main)\n");
        EXPECT_EQ(exit_code_of(c.answer), c.code) << c.first_line;
    }
}

TEST_F(RuvoCall, KillPointComesBeforeTheCommandAndMustNameAJournalAndAStep) {
    const Outcome armed = call({"--kill-at", "restore:server-moved", "get_minecraft_running", "{}"});
    EXPECT_EQ(armed.code, 0) << armed.err;  // a command that never reaches the step runs as usual
    EXPECT_EQ(armed.out, "false\n");
    for (const char* kill_point : {"restore", ":step", "restore:"}) {
        const Outcome refused = call({"--kill-at", kill_point, "get_minecraft_running"});
        EXPECT_EQ(refused.code, 2) << kill_point;
        EXPECT_NE(refused.err.find("A kill point reads JOURNAL:STEP."), std::string::npos) << refused.err;
    }
    EXPECT_EQ(call({"--kill-at"}).code, 2);
}

TEST_F(RuvoCall, AnEmptyAppDataGivesTheDefaultSettings) {
    const Outcome run = call({"get_settings", "{}"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const auto answer = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(answer["glass_style"], "frosted");
    EXPECT_EQ(answer["background_preset_revision"], 1);
    EXPECT_EQ(answer["background_reactive_text"], "RUVO");
    EXPECT_EQ(answer["ruvoui_language"], "de");
    EXPECT_GE(answer["ram_gb"].get<int>(), 2);
    // Reading the defaults writes no settings file, only the instance list.
    EXPECT_FALSE(std::filesystem::exists(temp / ".minecraft/ruvo/settings.json"));
    EXPECT_TRUE(std::filesystem::exists(temp / "RUVO/instances.json"));
}

TEST_F(RuvoCall, PrintsAnErrorAnswersTextAndFails) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"x", "{}"}, "Command x not found\n"},
        {{"dev_simulate_login_rate_limit", "{}"},
         "invalid args `count` for command `dev_simulate_login_rate_limit`: command dev_simulate_login_rate_limit "
         "missing required key count\n"},
    };
    for (const auto& [args, expected] : cases) {
        const Outcome run = call(args);
        EXPECT_EQ(run.code, 1) << args[0];
        EXPECT_EQ(run.out, expected);
    }
}

TEST_F(RuvoCall, SendsARawBodyWithItsHeaders) {
    const auto body = temp.write("pack.zip", "PK\x03\x04");
    // The header's name reaches the body: without it the answer would be the invalid-name text.
    const Outcome raw = call({"import_shader_pack_bytes", "--body", body.string(), "--header", "x-file-name: pack.rar"});
    EXPECT_EQ(raw.code, 1);
    EXPECT_EQ(raw.out, "Only .zip shader packs can be dropped this way.\n");
    const Outcome keyed = call({"create_modpack", "--body", body.string()});
    EXPECT_EQ(keyed.out,
              "invalid args `name` for command `create_modpack`: command create_modpack expected a value for key "
              "name but the IPC call used a bytes payload\n");
}

// A record the call refuses ends it before the command runs: a test that means to stay on
// loopback never reaches the real services instead.
TEST_F(RuvoCall, AnEndpointsRecordItRefusesRunsNoCommand) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"address_service": "https://127.0.0.1:9"})", "\"address_service\": "},
        {R"({"signaling": "http://127.0.0.1:9"})", "\"signaling\": "},
        {"{", "not valid JSON."},
    };
    for (const auto& [record, named] : cases) {
        const auto file = temp.write("endpoints.json", record);
        const Outcome run = call_child::run_ruvo_call(temp.path(), {"get_settings", "{}"}, {{"RUVO_ENDPOINTS", file.string()}});
        EXPECT_EQ(run.code, core::http::endpoints_refused_exit_code) << record;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("[RUVO] RUVO_ENDPOINTS refused: ")) << run.err;
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
        EXPECT_EQ(std::ranges::count(run.err, '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(temp / "RUVO/instances.json")) << "the command ran";
    }
}

// Every command that takes a managed state finds it here as in the launcher. The services are
// all at a closed loopback port, so the bodies that run without arguments reach nothing.
TEST_F(RuvoCall, EveryCommandThatTakesAStateFindsIt) {
    core::http::Endpoints closed;
    test::close_every_endpoint(closed);
    const auto file = temp.write("endpoints.json", test::endpoints_json(closed).dump());
    std::size_t rows = 0;
    for (const auto& row : commands::command_table) {
        if (std::ranges::none_of(row.args, [](const commands::ArgSpec& arg) { return arg.kind == commands::ArgKind::state; })) continue;
        ++rows;
        const std::string name(row.name);
        const Outcome run = call_child::run_ruvo_call(temp.path(), {name, "{}"}, {{"RUVO_ENDPOINTS", file.string()}});
        EXPECT_EQ(run.out.find("is not managed"), std::string::npos) << name << ": " << run.out;
        EXPECT_NE(run.code, core::http::endpoints_refused_exit_code) << name << ": " << run.err;
    }
    EXPECT_GT(rows, 0u);
}

TEST_F(RuvoCall, RefusesArgumentsThatAreNotJson) {
    const Outcome run = call({"get_minecraft_running", "{count: 1}"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("not JSON"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace ruvo::tools

// The argument kinds through real rows: what each accepts, and the frame and reason of what it
// refuses. A row without a body answers "not available" once its arguments have been read, so
// that answer shows an argument was accepted.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call_fixture.hpp"
#include "core/command_body.hpp"

namespace ruvo::commands::testing {
namespace {

struct ArgCase {
    std::string command;
    std::string payload;
    std::string key;     // empty: the argument is accepted
    std::string reason;  // of the refusal
};

std::vector<ArgCase> cases() {
    const std::string player = R"({"list": "ops", "name": "Alex", "add": true, "level": )";
    const std::string world = R"({"name": "w", "seed": "", "worldType": "normal", "minY": -64, "height": )";
    const std::string datapack = R"({"world": "w", "fileId": 2, "url": "u", "modId": )";
    const std::string launch = R"({"accountId": "a", "versionId": "1.21", "preparationGeneration": )";
    return {
        // whole numbers: the width's range, never a fraction
        {"local_server_player", player + "255}", "", ""},
        {"local_server_player", player + "256}", "level", "invalid value: integer `256`, expected u8"},
        {"local_server_player", player + "-1}", "level", "invalid value: integer `-1`, expected u8"},
        {"local_server_player", player + "1.5}", "level", "invalid type: floating point `1.5`, expected u8"},
        {"local_server_install", R"({"name": "s", "version": "1.21", "memoryMb": 65536, "eulaAccepted": true})",
         "memoryMb", "invalid value: integer `65536`, expected u16"},
        {"push_mod_notification", R"({"kind": "k", "message": "m", "joinPort": 70000})", "joinPort",
         "invalid value: integer `70000`, expected u16"},
        {"dev_simulate_login_rate_limit", R"({"count": 4294967296})", "count",
         "invalid value: integer `4294967296`, expected u32"},
        {"dev_simulate_login_rate_limit", R"({"count": "5"})", "count", R"(invalid type: string "5", expected u32)"},
        {"dev_simulate_login_rate_limit", R"({"count": null})", "count", "invalid type: null, expected u32"},
        {"launch_minecraft", launch + "18446744073709551615}", "", ""},
        {"launch_minecraft", launch + "-1}", "preparationGeneration", "invalid value: integer `-1`, expected u64"},
        {"launch_minecraft", launch + "1.0}", "preparationGeneration",
         "invalid type: floating point `1.0`, expected u64"},
        {"local_server_create_world", world + "2147483647}", "", ""},
        {"local_server_create_world", world + "2147483648}", "height",
         "invalid value: integer `2147483648`, expected i32"},
        {"client_datapack_install_cf", datapack + "-9223372036854775808}", "", ""},
        {"client_datapack_install_cf", datapack + "9223372036854775808}", "modId",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"client_datapack_install_cf", datapack + "1e3}", "modId",
         "invalid type: floating point `1000.0`, expected i64"},
        // text and true/false
        {"create_modpack", R"({"name": 5})", "name", "invalid type: integer `5`, expected a string"},
        {"create_modpack", R"({"name": "Pack", "loader": 5})", "loader", "invalid type: integer `5`, expected a string"},
        {"set_discord_presence_hidden", R"({"hidden": "true"})", "hidden",
         R"(invalid type: string "true", expected a boolean)"},
        // lists fail as a whole on their first bad element
        {"filter_non_fabric_local_mods", R"({"modpackId": "p", "filenames": ["a.jar", 7, "b.jar"]})", "filenames",
         "invalid type: integer `7`, expected a string"},
        {"verify_mod_files", R"({"folder": "f", "files": [], "keep": ["a", null]})", "keep",
         "invalid type: null, expected a string"},
        {"verify_mod_files", R"({"folder": "f", "files": {}})", "files", "invalid type: map, expected a sequence"},
        {"verify_mod_files", R"({"folder": "f", "files": [{"filename": "a", "url": "u"}, ["b", "u"], 3]})", "files",
         "invalid type: integer `3`, expected struct ModFileSpec"},
        {"execute_crash_fix_commands", R"({"commands": [{"op": "remove_mod", "slug": "a"}, "clear"]})", "commands",
         R"(invalid type: string "clear", expected internally tagged enum CrashFixCommand)"},
        {"set_chat_conversations", R"({"conversations": [1, "a", null, {}]})", "", ""},
        {"set_chat_conversations", R"({"conversations": {}})", "conversations",
         "invalid type: map, expected a sequence"},
        // records in object and array form
        {"set_voice_state", R"({"state": {"muted": true}})", "", ""},
        {"set_voice_state", R"({"state": [true]})", "", ""},
        {"set_voice_state", R"({"state": "p"})", "state", R"(invalid type: string "p", expected struct VoiceState)"},
        {"set_voice_state", R"({"state": null})", "state", "invalid type: null, expected struct VoiceState"},
        {"get_java_runtime_info", R"({"settingsOverride": 4})", "settingsOverride",
         "invalid type: integer `4`, expected struct Settings"},
        // maps of text to text
        {"local_server_set_rules", R"({"rules": {"keepInventory": "true"}})", "", ""},
        {"local_server_set_rules", R"({"rules": {"keepInventory": true}})", "rules",
         "invalid type: boolean `true`, expected a string"},
        {"local_server_set_rules", R"({"rules": ["keepInventory"]})", "rules", "invalid type: sequence, expected a map"},
        // a payload that is not an object has no keys; keys match case and all
        {"launch_minecraft", R"(["a", "1.21"])", "accountId", "command launch_minecraft missing required key accountId"},
        {"prepare_signaling_login", "5", "", ""},
        {"launch_minecraft", R"({"accountId": "a", "versionid": "1.21"})", "versionId",
         "command launch_minecraft missing required key versionId"},
    };
}

using DispatchArgs = CallFixture;

TEST_F(DispatchArgs, KindsAcceptTheirValuesAndWordTheirRefusals) {
    for (const ArgCase& c : cases()) {
        SCOPED_TRACE(c.command + " " + c.payload);
        const Answer answer = run(c.command, c.payload);
        if (c.key.empty()) {
            // Accepted: the body (or the not-available answer of a row without one) ran.
            EXPECT_FALSE(answer.value.starts_with("invalid args")) << answer.value;
        } else {
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.value, invalid_args(c.key, c.command, c.reason));
        }
    }
}

TEST_F(DispatchArgs, ExtraKeysAreIgnored) {
    EXPECT_EQ(run("dev_simulate_login_rate_limit", R"({"count": 0, "Count": "x", "other": []})").json(), "null");
}

TEST_F(DispatchArgs, ABodyAnswersOnlyWhenEveryArgumentWasRead) {
    // The first argument that fails stops the call before the later ones are looked at.
    EXPECT_EQ(run("local_server_player", R"({"list": 1, "name": 2})").value,
              invalid_args("list", "local_server_player", "invalid type: integer `1`, expected a string"));
}

}  // namespace
}  // namespace ruvo::commands::testing

// discord.json and the status: what is stored, what an older file loses, the SDK probe, and the
// four commands through the dispatcher as the page calls them.

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/call.hpp"
#include "commands/dispatch.hpp"
#include "social/discord_link_store.hpp"
#include "social/discord_presence.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::social {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Read in binary so that comparisons see the exact bytes, line ends included.
std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const fs::path& file, std::string_view text) {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next call reads it. An existing file is replaced.
    std::ofstream(file, std::ios::binary) << text;
}

class DiscordStore : public ::testing::Test {
protected:
    // The program folder is named but not created, so the SDK probe finds nothing there until a
    // test puts something in it.
    void SetUp() override { app.set_resource_dir(temp.path() / "program"); }

    // On failure the error text is recorded and an empty status returned, so the test runs on to
    // its other checks. error() is evaluated only when the expectation fails, as the message
    // belongs to the failing branch.
    DiscordStatus status() {
        auto answer = get_discord_status(app);
        EXPECT_TRUE(answer) << answer.error();
        return answer.value_or(DiscordStatus{});
    }
    // Sends a command the way the page does and waits for its answer, which arrives through the
    // channel and not as a return value.
    commands::Answer call(std::string name, std::string_view args) {
        std::promise<commands::Answer> answered;
        // The handle belongs to the fixture, so the shared pointer gets a deleter that does
        // nothing; the usual one would delete a member.
        auto shared = std::shared_ptr<test::RecordingAppHandle>(&app, [](auto*) {});
        commands::CommandCall command{std::move(name), Json::parse(args), {},
                                      commands::CallContext{shared, nullptr, app.managed_states()},
                                      commands::AnswerChannel([&](commands::Answer a) { answered.set_value(std::move(a)); })};
        EXPECT_TRUE(commands::dispatch_command(command));
        // Blocks until the channel has answered, which also keeps the promise alive while the
        // callback still refers to it.
        return answered.get_future().get();
    }

    test::TempDir temp;
    // This and the next two members are built from the ones before them, so the order of
    // declaration must stay.
    fs::path data = temp.path() / "data";
    fs::path store = data / "discord.json";
    test::RecordingAppHandle app{data};
    // Both variables are unset for every test, so a setting on the developer's machine cannot
    // change the results; a test that needs one sets it in a narrower scope.
    test::ScopedEnv no_sdk_path{"DISCORD_SOCIAL_SDK_PATH", nullptr};
    test::ScopedEnv no_application_id{"DISCORD_APPLICATION_ID", nullptr};
};

TEST_F(DiscordStore, CompletingStoresTheTrimmedValuesPrettyAndAnswersLinked) {
    auto linked = complete_discord_link(app, "  80351110224678912 \n", "\tNelly  ");
    ASSERT_TRUE(linked) << linked.error();
    // The stored form is indented by two spaces, has no line end after the last brace, and holds
    // trimmed values.
    EXPECT_EQ(file_text(store), "{\n  \"discord_user_id\": \"80351110224678912\",\n  \"username\": \"Nelly\"\n}");
    EXPECT_TRUE(linked->linked);
    EXPECT_EQ(linked->discord_user_id, "80351110224678912");
    EXPECT_EQ(linked->username, "Nelly");
    // Compared as text, so the order of the keys is checked too. The disabled line is present
    // because the fixture left the application id unset.
    EXPECT_EQ(json::write_record_compact(*linked),
              R"({"linked":true,"discord_user_id":"80351110224678912","username":"Nelly","sdk_ready":false,)"
              R"("comms_access_note":"Apply under Application → Discord Social SDK → Comms Access after account linking, )"
              R"(Rich Presence, game invites, and the unified friends list are live.",)"
              R"("presence_disabled":"[VO] Discord Rich Presence disabled: set DISCORD_APPLICATION_ID or )"
              R"(discord_presence::DISCORD_APPLICATION_ID"})");

    // The id is trimmed before it is tested, so spaces and a tab count as empty; the name given
    // beside it does not help.
    const auto refused = complete_discord_link(app, " \t ", "Other");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Discord user id is empty");
    EXPECT_EQ(status().username, "Nelly") << "a refused link writes nothing";
}

// Without an application id the page learns why presence and the link cannot work.
TEST_F(DiscordStore, TheStatusCarriesTheDisabledLineOnlyWithoutAnApplicationId) {
    // A blank id is treated like an unset one, while spaces around a real id do no harm.
    const struct {
        const char* id;
        bool disabled;
    } cases[] = {{nullptr, true}, {"", true}, {" \t ", true}, {"1234567890123456789", false}, {" 42 ", false}};
    for (const auto& c : cases) {
        test::ScopedEnv id{"DISCORD_APPLICATION_ID", c.id};
        // A null pointer must not be streamed as text, so the unset case prints a word instead.
        EXPECT_EQ(status().presence_disabled, c.disabled ? presence_disabled_text : "") << (c.id ? c.id : "unset");
    }
}

// Reading the status is enough to rewrite the file: the tokens and the relationship list go, and
// the two fields that make up the link stay.
TEST_F(DiscordStore, AFileWithTokensLosesThemOnTheNextStatus) {
    fs::create_directories(data);
    write_text(store, R"({"access_token":"secret-a","discord_user_id":"42","refresh_token":"secret-r",)"
                      R"("relationship_ids":["1","2"],"username":"Ana"})");
    const auto answer = status();
    EXPECT_TRUE(answer.linked);
    EXPECT_EQ(answer.discord_user_id, "42");
    EXPECT_EQ(file_text(store), "{\n  \"discord_user_id\": \"42\",\n  \"username\": \"Ana\"\n}");
}

// Trimming belongs to storing, not to reading: a file with " 7 " is reported with its spaces, and
// the unknown "theme" is no error. Blankness is still judged without them, so an id of three
// spaces is no link and its username is withheld as well.
TEST_F(DiscordStore, StoredValuesAreShownAsReadAndABlankIdIsNoLink) {
    fs::create_directories(data);
    const std::string spaced = R"({"discord_user_id":" 7 ","username":" Bo ","theme":1})";
    write_text(store, spaced);
    EXPECT_EQ(status().discord_user_id, " 7 ");
    EXPECT_EQ(status().username, " Bo ");

    const std::string blank = R"({"discord_user_id":"   ","username":"x","access_token":"t"})";
    write_text(store, blank);
    const auto answer = status();
    EXPECT_FALSE(answer.linked);
    EXPECT_EQ(answer.discord_user_id, "");
    EXPECT_EQ(answer.username, "");
    EXPECT_EQ(file_text(store), blank) << "no account, so nothing is rewritten";
}

// The rows are an array, a repeated key, cut-off JSON, a bare string, and a name with the byte
// 0xff, which cannot occur in UTF-8. None of them is taken for "not linked"; each is reported as
// an error.
TEST_F(DiscordStore, AnUnreadableFileIsTheStatusError) {
    fs::create_directories(data);
    for (const auto* text : {R"(["1","2"])", R"({"discord_user_id":"1","discord_user_id":"2"})", "{", "\"42\"",
                             "{\"username\":\"\xff\"}"}) {
        write_text(store, text);
        const auto answer = get_discord_status(app);
        EXPECT_FALSE(answer) << text;
    }
    write_text(store, R"({"discord_user_id":"1","discord_user_id":"2"})");
    EXPECT_THAT(get_discord_status(app).error(), HasSubstr("duplicate field `discord_user_id`"));
}

// Unlinking with no file succeeds and answers the same as after a real removal, so it can be
// repeated freely.
TEST_F(DiscordStore, UnlinkRemovesTheFileAndNeedsNone) {
    auto without = unlink_discord(app);
    ASSERT_TRUE(without) << without.error();
    EXPECT_FALSE(without->linked);

    ASSERT_TRUE(complete_discord_link(app, "42", "Ana"));
    auto unlinked = unlink_discord(app);
    ASSERT_TRUE(unlinked);
    EXPECT_FALSE(unlinked->linked);
    EXPECT_FALSE(fs::exists(store));
}

TEST_F(DiscordStore, TheSdkProbeLooksBesideTheProgramThenAtTheSetting) {
    const auto program = temp.path() / "program";
    fs::create_directories(program);
    EXPECT_FALSE(status().sdk_ready);

    const auto elsewhere = temp.path() / "sdk" / "libdiscord_partner_sdk.so";
    {
        // The setting names the library file itself, not its folder, and has no effect until that
        // file exists.
        test::ScopedEnv missing("DISCORD_SOCIAL_SDK_PATH", elsewhere.c_str());
        EXPECT_FALSE(status().sdk_ready);
        fs::create_directories(elsewhere.parent_path());
        // An empty file will do: the probe tests that the path exists and does not load it.
        write_text(elsewhere, "");
        EXPECT_TRUE(status().sdk_ready);
    }
    for (const auto* name : {"libdiscord_partner_sdk.so", "discord_social_sdk.dll"}) {
        fs::create_directories(program / name);  // a folder counts as well as a file
        EXPECT_TRUE(status().sdk_ready) << name;
        // Removed again, so the second name has to be found on its own merit and the last check
        // starts from an empty folder.
        fs::remove(program / name);
    }
    write_text(program / "libdiscord_social_sdk.so", "");
    EXPECT_FALSE(status().sdk_ready) << "only the known names count";
}

TEST_F(DiscordStore, WithoutADataFolderEveryCommandSaysSo) {
    // Built without a data folder, unlike the fixture's handle, so there is no place for
    // discord.json.
    test::RecordingAppHandle homeless;
    EXPECT_EQ(get_discord_status(homeless).error(), "The application's data folder is unknown.");
    EXPECT_EQ(unlink_discord(homeless).error(), "The application's data folder is unknown.");
    EXPECT_EQ(complete_discord_link(homeless, "1", "a").error(), "The application's data folder is unknown.");
}

// Arguments use camel case, as in discordUserId, while the answer has the snake case keys of the
// stored record.
TEST_F(DiscordStore, TheRowsTakeTheirKeysAndAnswerTheStatus) {
    const auto linked = call("complete_discord_link", R"({"discordUserId":" 42 ","username":"Ana"})");
    ASSERT_TRUE(linked.ok) << linked.value;
    EXPECT_EQ(Json::parse(linked.value)["linked"], true);
    EXPECT_EQ(Json::parse(linked.value)["discord_user_id"], "42");

    const auto missing = call("complete_discord_link", R"({"username":"Ana"})");
    EXPECT_FALSE(missing.ok);
    EXPECT_THAT(missing.value, HasSubstr("missing required key discordUserId"));

    // The refused call above changed nothing, so the link made at the start is still the one
    // reported.
    EXPECT_EQ(Json::parse(call("get_discord_status", "{}").value)["username"], "Ana");
    EXPECT_EQ(Json::parse(call("unlink_discord", "{}").value)["linked"], false);
    test::ScopedEnv unset("DISCORD_APPLICATION_ID", nullptr);
    // Without an application id the command is refused with a message that names the variable to
    // set.
    const auto unconfigured = call("start_discord_link", "{}");
    EXPECT_FALSE(unconfigured.ok);
    EXPECT_EQ(unconfigured.value, "Discord is not configured: set DISCORD_APPLICATION_ID.");
}

}  // namespace
}  // namespace ruvo::social

// The mod's routes on the real receiver and the caches behind them, filled through the
// command dispatcher as the front end fills them.

#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/call.hpp"
#include "commands/dispatch.hpp"
#include "launch/game_running.hpp"
#include "social/lan_ipc_fixture.hpp"
#include "social/ruvoui_contact.hpp"

namespace ruvo::social {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Json = nlohmann::ordered_json;

// Commands go in through call() and requests through ask(), both against the same app, so a test
// can fill a cache as the page does and read it back over the socket. A test that needs its own
// hooks has to drop the server started in SetUp and start another.
class LanIpcRoutes : public LanIpcTest {
protected:
    void SetUp() override { start(); }

    // One command through the dispatcher, as the page calls it.
    commands::Answer call(std::string name, std::string_view args) {
        // The promise turns the callback into a return value. get() at the end blocks until the
        // command has answered, which also keeps the captured reference valid; a second answer
        // would make set_value throw.
        std::promise<commands::Answer> answered;
        // The app belongs to the fixture, so the pointer gets a deleter that does nothing; with
        // the default one, the last copy to go would delete a member.
        auto shared = std::shared_ptr<test::RecordingAppHandle>(&app, [](auto*) {});
        commands::CommandCall command{std::move(name), Json::parse(args), {},
                                      commands::CallContext{shared, nullptr, app.managed_states()},
                                      commands::AnswerChannel([&](commands::Answer a) { answered.set_value(std::move(a)); })};
        // An EXPECT, since the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(commands::dispatch_command(command));
        return answered.get_future().get();
    }
    // Json is the ordered variant, so dump() keeps the key order of the answer and can be compared
    // as text. A body that is not JSON throws and fails the test.
    Json answer_json(const std::string& request) { return Json::parse(ask(request).body); }
};

// Covers the good path of /lan with its exact output, then bodies it refuses, then the text each
// route answers when the event cannot be handed over.
TEST_F(LanIpcRoutes, LanOpenedStoresThePortBeforeTheFrontEndHearsAndEachFailureHasItsText) {
    std::vector<std::string> order;
    // SetUp started a server without the port hook; it is released before start() puts one with
    // the hook in its place.
    server.reset();
    // The hook notes how many minecraft-lan-opened events exist when it runs. "after 0" for the
    // first request therefore proves that the port is stored before the event goes out; the other
    // order would give "after 1".
    start({.store_host_lan_port = [&](std::uint16_t lan) {
        order.push_back("stored " + std::to_string(lan) + " after " + std::to_string(payloads("minecraft-lan-opened").size()));
    }});
    ::testing::internal::CaptureStdout();
    // The unknown key "extra" is accepted and does not reach the event.
    const auto opened = ask(post("/lan", R"({"port":25565,"world_name":"Neue Welt","extra":1})"));
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened.status, 200);
    EXPECT_EQ(opened.body, "");
    EXPECT_THAT(order, ElementsAre("stored 25565 after 0"));
    EXPECT_THAT(payloads("minecraft-lan-opened"), ElementsAre(R"({"port":25565,"world_name":"Neue Welt"})"));
    EXPECT_EQ(printed,
              "[LAUNCHER REQ] POST /lan (content-type=Some(\"application/json\"))\n"
              "[LAUNCHER REQ] Received raw request on /lan!\n");
    // A superset check, because the start-up lines arrive on the same channel. Each payload is a
    // JSON string, so the quotes around the world name appear escaped.
    EXPECT_THAT(payloads("lan-ipc:log"),
                ::testing::IsSupersetOf({R"j("[LAN IPC] Empfangen: world_name=\"Neue Welt\", port=25565")j",
                                         R"j("[LAN IPC] Event minecraft-lan-opened an Frontend gesendet.")j"}));

    // In turn: world_name missing, 70000 above the 65535 a 16-bit port can hold, a negative port,
    // a port given as text, and the same key twice. All five get one and the same message.
    for (const auto* body : {R"({"port":25565})", R"({"port":70000,"world_name":"w"})", R"({"port":-1,"world_name":"w"})",
                             R"({"port":"25565","world_name":"w"})", R"({"port":1,"port":2,"world_name":"w"})"}) {
        SCOPED_TRACE(body);
        ::testing::internal::CaptureStderr();
        const auto refused = ask(post("/lan", body));
        const auto err = ::testing::internal::GetCapturedStderr();
        const std::string text = "[LAN IPC] /lan JSON parse error: Failed to deserialize the JSON body into the target type";
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body, text);
        // The refusal is printed to standard error as well, as the same text plus a newline.
        EXPECT_EQ(err, text + "\n");
    }
    // An array fills the fields in their order, port first, and port 0 is accepted.
    EXPECT_EQ(ask(post("/lan", R"([0,"array form"])")).status, 200);
    // The five refused bodies never reached the hook. The second entry says "after 1" because the
    // first request's event is already recorded.
    EXPECT_THAT(order, ElementsAre("stored 25565 after 0", "stored 0 after 1"));

    // From here on each event is refused with this reason. The routes wrap it differently:
    // /voice/mute answers the bare reason, the others put their own prefix in front, so a change
    // to one text must not be copied to the rest.
    app.refuse_events("window gone");
    const auto failed = ask(post("/lan", R"({"port":1,"world_name":"w"})"));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "emit failed: window gone");
    EXPECT_EQ(ask(post("/presence", "{}")).body, "[LAN IPC] mod-presence emit failed: window gone");
    EXPECT_EQ(ask(get("/diagnose-status")).body,
              "[LAN IPC] FEHLER: Event mod-diagnose-status konnte nicht gesendet werden: window gone");
    EXPECT_EQ(ask(post("/chat/send", "{}")).body, "chat event emit failed: window gone");
    EXPECT_EQ(ask(post("/voice/mute", "{}")).body, "window gone");
    EXPECT_EQ(ask(post("/invite-to-world", R"({"username":"Alex"})")).body,
              "[LAN IPC] FEHLER: Event mod-invite-to-world konnte nicht gesendet werden: window gone");
    EXPECT_EQ(ask(post("/request-join", R"({"username":"Alex"})")).body, "[LAN IPC] mod-request-join emit failed: window gone");
}

// Shows how missing fields are filled, what counts as a wrong type, and that a status check is
// queued for the front end and not answered by it.
TEST_F(LanIpcRoutes, PresenceAndTheStatusCheck) {
    EXPECT_EQ(ask(post("/presence", "{}")).status, 200);
    // The array form gives state and detail; the missing tail takes its defaults. The trailing
    // slash leads to the same route.
    EXPECT_EQ(ask(post("/presence/", R"(["In game","Survival"])")).status, 200);
    EXPECT_THAT(payloads("mod-presence"),
                ElementsAre(R"({"state":"","detail":"","version":"","joinable":false})",
                            R"({"state":"In game","detail":"Survival","version":"","joinable":false})"));
    const auto wrong = ask(post("/presence", R"({"joinable":"yes"})"));
    EXPECT_EQ(wrong.body, "[LAN IPC] /presence JSON parse error: Failed to deserialize the JSON body into the target type");
    // An absent state becomes an empty string, but an explicit null is refused, so the two are not
    // interchangeable.
    EXPECT_EQ(ask(post("/presence", R"({"state":null})")).status, 400);

    // The query is ignored. Status 202 tells the mod that the check was passed on, not that it has
    // finished.
    const auto queued = ask(get("/diagnose-status?x=1"));
    EXPECT_EQ(queued.status, 202);
    EXPECT_EQ(queued.body, R"({"msg_type":"status-check","ok":true,"queued":true})");
    EXPECT_EQ(queued.header("Content-Type"), "application/json");
    // HEAD runs the same handler as GET and drops the body, so it also sends an event. That makes
    // two "queued" entries below; the POST is turned away with 405 and adds none.
    const auto head = ask(get("/diagnose-status", "", "HEAD"), true);
    EXPECT_EQ(head.status, 202);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(ask(post("/diagnose-status", "{}")).status, 405);
    EXPECT_THAT(payloads("mod-diagnose-status"), ElementsAre("\"queued\"", "\"queued\""));
}

TEST_F(LanIpcRoutes, FriendActionsTakeOneNameUnderAnyOfItsKeysTrimmedAndCanonical) {
    // /add-friend is a second name for the send-request action: both the event and the log line
    // below carry the canonical name, not the path the mod used. The name itself is trimmed.
    EXPECT_EQ(ask(post("/add-friend/", R"({"friend":"  Alex  "})")).status, 200);
    // An array with one element stands for the record with its one field.
    EXPECT_EQ(ask(post("/unblock-friend", R"(["Steve"])")).status, 200);
    EXPECT_THAT(payloads("mod-friend-action"), ElementsAre(R"({"action":"send-request","username":"Alex"})",
                                                           R"({"action":"unblock-user","username":"Steve"})"));
    EXPECT_THAT(payloads("lan-ipc:log"),
                ::testing::IsSupersetOf({R"j("[LAN IPC] /send-request Empfangen: username=\"Alex\" → send-request")j",
                                         R"j("[LAN IPC] Event mod-friend-action an Frontend (send-request → Alex)")j"}));

    // A name that is blank after trimming has its own message, apart from the parse errors: the
    // JSON was fine, the value was not.
    const auto blank = ask(post("/block-user", R"({"username":"   "})"));
    EXPECT_EQ(blank.status, 400);
    EXPECT_EQ(blank.body, "[LAN IPC] /block-user rejected. Empty username");
    // The keys are aliases of one field, so username together with name counts as giving it twice,
    // even when the first is null. The other bodies fail on a lone null, an unknown key alone, a
    // number, and an array with one element too many.
    for (const auto* body : {R"({"username":"a","name":"b"})", R"({"username":null,"name":"b"})", R"({"username":null})",
                             R"({"other":"a"})", R"({"name":5})", R"(["a","b"])"}) {
        SCOPED_TRACE(body);
        ::testing::internal::CaptureStderr();
        const auto refused = ask(post("/remove-friend", body));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused.body,
                  "[LAN IPC] /remove-friend JSON parse error: Failed to deserialize the JSON body into the target type");
    }
    // Still the two events from the top of the test: no refused request got as far as the front
    // end.
    EXPECT_EQ(payloads("mod-friend-action").size(), 2u);
}

TEST_F(LanIpcRoutes, FriendsPollAnswersTheCacheTheFrontEndSetAndAsksForARefreshEachTime) {
    // Before the page has set anything, the four lists are present and empty, so the mod need not
    // handle missing keys.
    const auto empty = answer_json(get("/friends"));
    EXPECT_EQ(empty.dump(), R"({"friends":[],"incoming":[],"outgoing":[],"blocked":[]})");
    ::testing::internal::CaptureStdout();
    // The entries of a list may be any JSON, here a number, a text and an object. Lists left out,
    // incoming and outgoing, become empty.
    const auto set = call("set_friends_cache", R"({"data":{"friends":[7,"text",{"z":1,"a":{"y":2,"b":3}}],"blocked":[]}})");
    const auto printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(set.ok) << set.value;
    EXPECT_EQ(printed, "[Friends Cache] Updated. Friends=3 incoming=0 outgoing=0 blocked=0\n");
    // The four lists keep their fixed order, while keys inside an entry come back sorted at each
    // depth: z, a turns into a, z and y, b into b, y.
    EXPECT_EQ(ask(get("/friends/")).body, R"({"friends":[7,"text",{"a":{"b":3,"y":2},"z":1}],"incoming":[],"outgoing":[],"blocked":[]})");
    (void)ask(get("/friends", "", "HEAD"), true);
    // The first poll found nothing cached and says so; the later GET and the HEAD both report
    // "poll". The refresh request goes out even when the cache could answer.
    EXPECT_THAT(payloads("mod-refresh-friends"), ElementsAre("\"empty-cache\"", "\"poll\"", "\"poll\""));

    // An object in place of a list makes the whole command fail, and the message names both the
    // argument and the command.
    const auto refused = call("set_friends_cache", R"({"data":{"friends":{}}})");
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.value, HasSubstr("invalid args `data` for command `set_friends_cache`"));
    EXPECT_THAT(call("set_friends_cache", R"({"data":5})").value, HasSubstr("struct FriendsListData"));
}

TEST_F(LanIpcRoutes, TheRosterIsNormalisedAndAStaleGenerationOfTheSameSessionIsIgnored) {
    const auto roster = [&] { return ask(get("/presence-online")).body; };
    ::testing::internal::CaptureStdout();
    // Eight entries shrink to two. The first two are the same id once lower-cased and dashed, and
    // the one with blanks around it is trimmed. Dropped without an error are the non-hex text, the
    // empty one, those with 31 and 33 digits, and the one that starts with g.
    ASSERT_TRUE(call("set_presence_roster",
                     R"({"data":{"synced":true,"generation":3,"session":5,"uuids":[
                        "0123456789ABCDEF0123456789ABCDEF","01234567-89ab-cdef-0123-456789abcdef","not hex","",
                        "  ffffffff-0000-0000-0000-000000000000 ","0123456789abcdef0123456789abcde",
                        "0123456789abcdef0123456789abcdef0","g123456789abcdef0123456789abcdef"]}})")
                    .ok);
    EXPECT_EQ(roster(), R"({"synced":true,"generation":3,"session":5,"uuids":["01234567-89ab-cdef-0123-456789abcdef","ffffffff-0000-0000-0000-000000000000"]})");
    // Generation 2 is older than the stored 3 of session 5, so the roster stays as it was. The
    // command still succeeds: being late is not an error for the page.
    ASSERT_TRUE(call("set_presence_roster", R"({"data":{"synced":true,"generation":2,"session":5,"uuids":[]}})").ok);
    EXPECT_THAT(roster(), HasSubstr(R"("generation":3)"));
    // The array form runs synced, generation, session, uuids. Generation 0 is lower than 3 but
    // belongs to session 6, and generations are compared within one session, so it replaces the
    // roster.
    ASSERT_TRUE(call("set_presence_roster", R"({"data":[false,0,6,["0123456789abcdef0123456789abcdef"]]})").ok);
    const auto printed = ::testing::internal::GetCapturedStdout();
    // While synced is false the answer lists no ids, although the log line below shows that one
    // was received.
    EXPECT_EQ(roster(), R"({"synced":false,"generation":0,"session":6,"uuids":[]})");
    EXPECT_THAT(printed, HasSubstr("[Presence Cache] session=5 generation=3 synced=true uuids=2\n"
                                   "[Presence Cache] ignored stale generation 2 (have 3 session=5)\n"
                                   "[Presence Cache] session=6 generation=0 synced=false uuids=1\n"));
    // A generation has to be a whole number that is not negative, so even 5.0 fails. An id that is
    // not a string fails the command, unlike a malformed string, which is merely dropped.
    for (const auto* data : {R"({"generation":-1})", R"({"generation":5.0})", R"({"uuids":[1]})"})
        EXPECT_FALSE(call("set_presence_roster", std::string(R"({"data":)") + data + "}").ok) << data;
}

TEST_F(LanIpcRoutes, NotificationsAreQueuedUpToFiftyAndHandedOverOnce) {
    // One more than the queue holds: the oldest, m1, falls out, so the poll starts at m2 and ends
    // at m51.
    for (int i = 1; i <= 51; ++i)
        ASSERT_TRUE(call("push_mod_notification", R"({"kind":"k","message":"m)" + std::to_string(i) + R"("})").ok);
    const auto first = answer_json(get("/notifications"))["notifications"];
    ASSERT_EQ(first.size(), 50u);
    EXPECT_EQ(first.front()["message"], "m2");
    EXPECT_EQ(first.back()["message"], "m51");
    // The poll before emptied the queue, so no notice is handed over twice.
    EXPECT_EQ(ask(get("/notifications/")).body, R"({"notifications":[]})");

    ::testing::internal::CaptureStdout();
    // Kind and message are trimmed, a blank from and a null ready count as absent and vanish from
    // the notice, and joinPort and inviteId are read although the notice spells them join_port and
    // invite_id.
    const auto pushed = call("push_mod_notification",
                             R"({"kind":"  invite ","message":" Komm rein ","from":"  ","username":"Alex","joinPort":25565,
                                 "ready":null,"inviteId":"abc","payload":"{\"x\":1}"})");
    const auto printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(pushed.ok) << pushed.value;
    const auto notice = Json::parse(pushed.value);
    // The time is taken from the answer because the test cannot know it beforehand. It appears
    // twice in the notice, as created_at and as the end of the id behind the invite id.
    const auto at = notice["created_at"].get<std::uint64_t>();
    EXPECT_EQ(notice.dump(), R"({"id":"abc-)" + std::to_string(at) +
                                 R"(","type":"invite","message":"Komm rein","username":"Alex","join_port":25565,"invite_id":"abc","payload":"{\"x\":1}","created_at":)" +
                                 std::to_string(at) + "}");
    EXPECT_EQ(printed, "[Mod Notify] queued type=invite ready=None join=None:Some(25565) message=\"Komm rein\"\n");
    // The mod's poll takes exactly what the command answered.
    EXPECT_EQ(answer_json(get("/notifications"))["notifications"][0], notice);
}

// A GET route reads its query as a record: a key given twice is refused before the handler
// runs, so it neither answers from a cache nor asks the front end for anything.
TEST_F(LanIpcRoutes, EveryQueryKeyGivenTwiceIsRefusedBeforeTheHandler) {
    // The repeats are placed differently on purpose: side by side, with another key in between,
    // behind a trailing slash, and with an empty second value. The message has to name the
    // repeated key in each case.
    const struct {
        const char* target;
        const char* key;
    } cases[] = {
        {"/chat/history?conversation_id=a&conversation_id=b", "conversation_id"},
        {"/chat/history?conversation_id=a&before_id=x&before_id=y", "before_id"},
        {"/chat/history?limit=5&conversation_id=a&limit=6", "limit"},
        {"/discord-oauth?code=a&code=b", "code"},
        {"/discord-oauth/?state=s&code=c&state=t", "state"},
        {"/discord-oauth?error=x&error=", "error"},
    };
    for (const auto& c : cases) {
        // Comparing the count of all events, not of one name, catches any event a refused request
        // might still send.
        const auto before = app.events().size();
        const auto answer = ask(get(c.target));
        EXPECT_EQ(answer.status, 400) << c.target;
        EXPECT_EQ(answer.body, std::string("Failed to deserialize query string: duplicate field `") + c.key + "`")
            << c.target;
        EXPECT_EQ(app.events().size(), before) << c.target;
    }
    // Keys the route does not read may come as often as they like.
    const auto other = ask(get("/chat/history?conversation_id=a&page=1&page=2"));
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body, "[]");
    // Exactly one event after the whole loop, from the last request. It carries the default limit
    // of 60, leaves out before_id, which was not given, and does not pass on page.
    EXPECT_THAT(payloads("mod-chat-action"),
                ElementsAre(R"({"action":"chat-history","payload":{"conversation_id":"a","limit":60}})"));
}

// The accepted invite is written to the world-invite log before the front end hears of it;
// an event that cannot be handed over is written there too.
TEST_F(LanIpcRoutes, AnAcceptedWorldInviteIsWrittenToTheWorldInviteLog) {
    EXPECT_EQ(ask(post("/accept-world-invite/", R"({"friend":"  Steve "})")).status, 200);
    // Events fail for the second invite and, with nullopt below, go through again for the
    // rejection.
    app.refuse_events("window gone");
    const auto refused = ask(post("/accept-world-invite", R"({"username":"Alex"})"));
    app.refuse_events(std::nullopt);
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.body, "[LAN IPC] mod-accept-world-invite emit failed: window gone");
    // Rejecting an invite must leave no trace in this log. The pattern below has to match the
    // entire text, so a fourth line would fail it.
    EXPECT_EQ(ask(post("/reject-world-invite", R"({"username":"Bo"})")).status, 200);

    const std::string log = test::TempDir::read(app_data.path() / "logs" / "world-invite.log");
    // The bracketed digits vary from run to run, hence a pattern; the three escaped bytes are the
    // UTF-8 arrow. Alex has an INFO line and then an ERROR line, which shows that the entry is
    // written before the event is tried.
    EXPECT_THAT(log, ::testing::MatchesRegex(
                         "\\[[0-9]+\\] \\[INFO\\] IPC accept-world-invite from mod \xE2\x86\x92 emit frontend \\(Steve\\)\n"
                         "\\[[0-9]+\\] \\[INFO\\] IPC accept-world-invite from mod \xE2\x86\x92 emit frontend \\(Alex\\)\n"
                         "\\[[0-9]+\\] \\[ERROR\\] \\[LAN IPC\\] mod-accept-world-invite emit failed: window gone\n"));
}

TEST_F(LanIpcRoutes, WorldInvitesAndJoinRequestsHaveTheirTwoShapes) {
    // Inviting and accepting take one name under several keys, here player, and trim it. Answering
    // a join request takes username and accept.
    EXPECT_EQ(ask(post("/invite-to-world/", R"({"player":" Alex "})")).status, 200);
    EXPECT_EQ(ask(post("/accept-world-invite", R"({"player":"  Steve "})")).status, 200);
    EXPECT_EQ(ask(post("/respond-join-request", R"({"username":" Alex","accept":true})")).status, 200);
    // A missing accept means no: the event says false, so a join is never granted by leaving the
    // field out.
    EXPECT_EQ(ask(post("/respond-join-request", R"({"username":"Bo"})")).status, 200);
    EXPECT_THAT(payloads("mod-invite-to-world"), ElementsAre(R"({"username":"Alex"})"));
    EXPECT_THAT(payloads("mod-accept-world-invite"), ElementsAre(R"({"username":"Steve"})"));
    // The event passes the name on with its leading blank, while the log line below shows it
    // trimmed.
    EXPECT_THAT(payloads("mod-respond-join-request"),
                ElementsAre(R"({"username":" Alex","accept":true})", R"({"username":"Bo","accept":false})"));
    EXPECT_THAT(payloads("lan-ipc:log"),
                ::testing::IsSupersetOf({R"j("[LAN IPC] Event mod-invite-to-world an Frontend (Alex)")j",
                                         R"j("[LAN IPC] Event mod-accept-world-invite (Steve)")j",
                                         R"j("[LAN IPC] Event mod-respond-join-request (Alex accept=true)")j"}));

    // This route answers a blank name without prefix or path, unlike /invite-to-world on the next
    // line.
    EXPECT_EQ(ask(post("/request-join", R"({"username":"  "})")).body, "empty username");
    EXPECT_EQ(ask(post("/invite-to-world", R"({"username":"  "})")).body, "[LAN IPC] /invite-to-world rejected. Empty username");
    // player is no alias here, so username counts as missing.
    EXPECT_EQ(ask(post("/respond-join-request", R"({"player":"Alex"})")).body,
              "[LAN IPC] /respond-join-request JSON parse error: Failed to deserialize the JSON body into the target type");
    const auto before = app.events().size();
    // Text that is not JSON "failed to parse"; JSON of the wrong shape "failed to deserialize", as
    // above.
    EXPECT_EQ(ask(post("/reject-world-invite", "{nope")).body,
              "[LAN IPC] /reject-world-invite JSON parse error: Failed to parse the request body as JSON");
    EXPECT_EQ(app.events().size(), before);
}

TEST_F(LanIpcRoutes, VoiceActionsAreNeverRefusedAndThePoseFillsTheState) {
    // No body and no content type: the action then comes from the path alone.
    EXPECT_EQ(ask("POST /voice/mute HTTP/1.1\r\n" + host() + "Content-Length: 0\r\n\r\n").status, 200);
    // Without an action in it the whole body is set aside, so muted arrives as null and not as
    // true.
    EXPECT_EQ(ask(post("/voice/mute", R"({"muted":true})")).status, 200);
    // An empty action is filled in from the path, and the other fields are kept, unlike in the
    // request before. The next one shows that an action in the body wins over the path.
    EXPECT_EQ(ask(post("/voice/mute", R"({"action":"","muted":false,"target":"t"})")).status, 200);
    EXPECT_EQ(ask(post("/voice/mute", R"({"action":"leave"})")).status, 200);
    EXPECT_EQ(ask(post("/voice/proximity/host", "{}")).status, 200);
    // What follows action when nothing else was given: empty texts, and null for the three
    // switches, which tells "not said" from false.
    const std::string bare = R"("username":"","session_id":"","muted":null,"deafened":null,"held":null,"target":"","kind":"")";
    EXPECT_THAT(payloads("mod-voice-action"),
                ElementsAre(R"({"action":"mute",)" + bare + "}", R"({"action":"mute",)" + bare + "}",
                            R"({"action":"mute","username":"","session_id":"","muted":false,"deafened":null,"held":null,"target":"t","kind":""})",
                            R"({"action":"leave",)" + bare + "}", R"({"action":"proximity-host",)" + bare + "}"));

    // The state before the page has set any. It has no session_id and no incoming key, so those
    // appear only once they are known.
    EXPECT_EQ(ask(get("/voice/state")).body,
              R"({"discord_linked":false,"in_call":false,"call_kind":"","participants":[],"discord_muted":false,"discord_deafened":false,"proximity_muted":false,"proximity_enabled":false,"walkie_held":false,"walkie_target":"all","nearby":[],"self_x":0.0,"self_y":0.0,"self_z":0.0,"available":true})");

    // An empty walkie_target falls back to "all" and available comes back as true whatever the
    // page sent. self_x 9 is there to be replaced by the pose's 1.5.
    ASSERT_TRUE(call("set_voice_state", R"({"state":{"in_call":true,"session_id":"s1","walkie_target":"","available":false,
                                            "incoming":{"from":"Alex","session_id":"s2"},"self_x":9}})").ok);
    const auto pose = R"({"x":1.5,"y":2,"z":3,"in_world":true,"nearby":[{"name":"Alex","distance":1.23456789012345,"x":1.1,"y":2.2,"z":3.3}]})";
    EXPECT_EQ(ask(post("/voice/proximity/pose", pose)).status, 200);
    const auto state = Json::parse(ask(get("/voice/state/")).body);
    EXPECT_EQ(state["walkie_target"], "all");
    EXPECT_EQ(state["available"], true);
    EXPECT_EQ(state["session_id"], "s1");
    EXPECT_EQ(state["incoming"].dump(), R"({"from":"Alex","session_id":"s2","kind":""})");
    EXPECT_EQ(state["self_x"], 1.5);
    // The distance passes through a 32-bit float, so 1.23456789012345 comes back as 1.2345679.
    EXPECT_EQ(state["nearby"][0]["distance"].get<double>(), 1.2345679);  // the float's own shortest text
    EXPECT_EQ(state["nearby"][0]["x"], 1.1);
    EXPECT_THAT(payloads("mod-voice-pose").back(), HasSubstr(R"("in_world":true)"));
    // The command and the route have to show the same state, including the values the pose filled
    // in.
    const auto got = call("get_voice_state", "{}");
    EXPECT_EQ(Json::parse(got.value), state);

    // A distance beyond a 32-bit float would come back as null, which the mod cannot read.
    const auto far = ask(post("/voice/proximity/pose", R"({"nearby":[{"name":"A","distance":1e39,"x":0,"y":0,"z":0}]})"));
    EXPECT_EQ(far.status, 400);
    EXPECT_EQ(far.body, "Failed to deserialize the JSON body into the target type");
    EXPECT_FALSE(call("set_voice_state", R"({"state":{"nearby":[{"name":"A","distance":1e39,"x":0,"y":0,"z":0}]}})").ok);
    // A nearby player needs all three coordinates; this one has no z.
    EXPECT_EQ(ask(post("/voice/proximity/pose", R"({"nearby":[{"name":"A","x":0,"y":0}]})")).status, 400);
    EXPECT_FALSE(call("set_voice_state", R"({"state":{"participants":[{"speaking":true}]}})").ok);
    // Alex is still there: a refused pose or state changes nothing of what was stored.
    EXPECT_EQ(Json::parse(ask(get("/voice/state")).body)["nearby"][0]["name"], "Alex");
}

TEST_F(LanIpcRoutes, TheModsPollMakesTheLauncherSeeItConnectedWhileTheGameRuns) {
    // Both values are globals that outlive a test, so the test sets its own starting point.
    RUVOUI_LAST_SEEN_MS = 0;
    launch::MINECRAFT_RUNNING = true;
    // The game running is not enough; the mod must also have made contact, which the poll below
    // does.
    EXPECT_EQ(call("get_ruvoui_connected", "{}").value, "false");
    (void)ask(get("/presence-online"));
    EXPECT_EQ(call("get_ruvoui_connected", "{}").value, "true");
    // The contact is recent, yet the answer turns false as soon as the game stops. This also
    // leaves the flag down for the tests that follow.
    launch::MINECRAFT_RUNNING = false;
    EXPECT_EQ(call("get_ruvoui_connected", "{}").value, "false");
}

}  // namespace
}  // namespace ruvo::social

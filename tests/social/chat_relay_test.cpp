// The chat cache's pages and merges, the refresh throttle on a moved clock, and the chat routes.

#include "social/chat_relay.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "social/lan_ipc_fixture.hpp"

namespace ruvo::social {
namespace {

using ::testing::ElementsAre;
using Json = nlohmann::ordered_json;

// The ordered JSON type keeps members as written, which the history route's test needs when it
// compares a whole answer as text.
std::vector<Json> parsed(std::string_view text) { return Json::parse(text).get<std::vector<Json>>(); }

// A message without an id shows up as "?" in a failed comparison instead of throwing.
std::vector<std::string> ids(const std::vector<Json>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.value("id", "?"));
    return out;
}

// The cache and the throttle are the process's: each test starts from them empty.
class ChatState : public ::testing::Test {
protected:
    void SetUp() override { clear_chat_state(); }
};
using ChatHistory = ChatState;
using ChatThrottle = ChatState;

// Times may be numbers or numeric text: "+42" equals 42, so "b" and "a" tie and the greater id
// goes first. "4x" is no number and sorts below time 1. Messages with a missing or empty id are
// dropped, and the one naming "d" is filed under that conversation, not under the "c" of the call.
TEST_F(ChatHistory, PagesRunNewestFirstByTimeThenIdAndStopBeforeTheNamedMessage) {
    ASSERT_TRUE(set_chat_history("c", parsed(R"([
        {"id":"m3","conversation_id":"c","created_at":3},
        {"id":"m1","conversation_id":"c","created_at":"1"},
        {"id":"m2","conversation_id":"c","created_at":2},
        {"id":"b","conversation_id":"c","created_at":"+42"},
        {"id":"a","conversation_id":"c","created_at":42},
        {"id":"x","conversation_id":"c","created_at":"4x"},
        {"conversation_id":"c","created_at":9},
        {"id":"","conversation_id":"c","created_at":9},
        {"id":"other","conversation_id":"d","created_at":1}])")));
    EXPECT_THAT(ids(chat_history_page("c", std::nullopt, 60)), ElementsAre("b", "a", "m3", "m2", "m1", "x"));
    // The named message is a cursor and is left out itself: after "m2" come "m1" and "x", and
    // after "x", the oldest, nothing.
    EXPECT_THAT(ids(chat_history_page("c", "m2", 60)), ElementsAre("m1", "x"));
    EXPECT_THAT(ids(chat_history_page("c", "x", 60)), ElementsAre());
    // An id that is not cached, or an empty one, acts as if none were given, so the page starts
    // again from the newest message.
    EXPECT_THAT(ids(chat_history_page("c", "nope", 2)), ElementsAre("b", "a"));
    EXPECT_THAT(ids(chat_history_page("c", "", 60)).size(), 6u);
    // A limit of 0 is raised to 1 here as well, not just when the text of a request is parsed.
    EXPECT_THAT(ids(chat_history_page("c", std::nullopt, 0)), ElementsAre("b"));
    EXPECT_TRUE(chat_history_page("", std::nullopt, 60).empty());
    EXPECT_TRUE(chat_history_has_conversation("d"));
    EXPECT_FALSE(chat_history_has_conversation("e"));
}

// Text that parses is held between 1 and 80, so "0" gives 1 and "500" gives 80. Text that does not
// parse gives 60, and the twenty nines belong there: they exceed 64 bits, so they count as
// unreadable and not as a large number cut to 80.
TEST(ChatHistoryLimit, LimitsParseAsTheModSendsThem) {
    const struct {
        std::optional<std::string> text;
        std::uint64_t limit;
    } cases[] = {{std::nullopt, 60}, {"abc", 60}, {"-5", 60}, {"+", 60}, {"", 60}, {"0", 1}, {"+5", 5},
                 {"500", 80}, {"80", 80}, {"99999999999999999999", 60}};
    for (const auto& c : cases) EXPECT_EQ(chat_history_limit(c.text), c.limit) << c.text.value_or("(absent)");
}

// A second history call merges by id. Message 1 returns with a blank body and keeps "hello";
// message 2 returns blank too but is marked deleted for all, so its blank body replaces "bye". The
// mark is the number 1, not true, and still counts.
TEST_F(ChatHistory, UpdatesKeepACachedBodyUnlessDeletedForAllAndMoveTheConversationsLastMessage) {
    ASSERT_TRUE(set_chat_conversations(parsed(R"([{"id":"c","last_message":{"id":"late","created_at":99,"body":"newest"}}])")));
    ASSERT_TRUE(set_chat_history("c", parsed(R"([{"id":"1","conversation_id":"c","created_at":1,"body":"hello"},
                                                {"id":"2","conversation_id":"c","created_at":2,"body":"bye"}])")));
    ASSERT_TRUE(set_chat_history("c", parsed(R"([{"id":"1","conversation_id":"c","created_at":1,"body":"   "},
                                                {"id":"2","conversation_id":"c","created_at":2,"body":" ","deleted_for_all":1}])")));
    const auto page = chat_history_page("c", std::nullopt, 60);
    // Pages run newest first, so index 0 is message 2 and index 1 is message 1.
    EXPECT_EQ(page[0]["body"], " ");
    EXPECT_EQ(page[1]["body"], "hello");
    // The newest cached message wins, though the conversation showed a later one.
    const auto conversation = chat_conversations_snapshot().at(0);
    EXPECT_EQ(conversation["last_message"]["id"], "2");
    EXPECT_EQ(conversation["preview"], " ");

    // An incoming list with an older last message keeps the cached one; left-out ones go.
    ASSERT_TRUE(set_chat_conversations(parsed(R"([{"id":"c","last_message":{"id":"0","created_at":0,"body":"old"}},{"id":"n"}])")));
    const auto kept = chat_conversations_snapshot();
    ASSERT_EQ(kept.size(), 2u);
    // The incoming last message has time 0 and the cached one time 2, so the cached one stays, and
    // the preview follows it rather than the incoming "old".
    EXPECT_EQ(kept[0]["last_message"]["id"], "2");
    EXPECT_EQ(kept[0]["preview"], " ");
    ASSERT_TRUE(set_chat_conversations(parsed(R"([{"id":"n"}])")));
    EXPECT_EQ(chat_conversations_snapshot().size(), 1u);
}

// The interval belongs to the check, not to the key: the stored record is the time of the last
// grant, and the same key can be asked about with different intervals.
TEST_F(ChatThrottle, AKeyIsDueOncePerIntervalAndOldKeysGoOnlyAboveOneHundred) {
    EXPECT_TRUE(throttle_by_key("k", 8000, 100'000));
    // Granted at 100,000, the key is 7,999 ms old here and is refused; one millisecond later the
    // full 8,000 have passed and it is granted again.
    EXPECT_FALSE(throttle_by_key("k", 8000, 107'999));
    EXPECT_TRUE(throttle_by_key("k", 8000, 108'000));
    EXPECT_FALSE(throttle_by_key("k", 8000, 50'000));  // the clock went back: no time passed
    // 101 keys, all granted at 200,000; a check 60 s later prunes them all first.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(throttle_by_key("old" + std::to_string(i), 1, 200'000));
    // The last grant was at 108,000, so 2,000 ms have passed. Had "k" been pruned, this check
    // would have been granted as for a new key.
    EXPECT_FALSE(throttle_by_key("k", 8000, 110'000));  // 101 recent keys: nothing pruned
    // Above 100 keys a check first drops those granted 60 s or more ago: here only "k".
    EXPECT_FALSE(throttle_by_key("old0", 100'000, 259'999));
    // Dropping "k" left 100 keys; this grant makes 101, which puts the count above the limit again
    // for the next check.
    EXPECT_TRUE(throttle_by_key("new", 1, 259'999));
    // 101 again; a millisecond later the hundred old ones have aged out and start afresh.
    EXPECT_TRUE(throttle_by_key("old1", 100'000, 260'000));
    // Refused a millisecond ago with the same interval, it is granted now because its record was
    // dropped, not because 100,000 ms have passed.
    EXPECT_TRUE(throttle_by_key("old0", 100'000, 260'000));
    EXPECT_FALSE(throttle_by_key("new", 100'000, 260'000));
}

// Runs the chat routes over the fixture's server with a clock that the test moves by hand, so the
// refresh intervals pass without waiting.
class ChatRoutes : public LanIpcTest {
protected:
    void SetUp() override {
        clear_chat_state();
        // Set before start(), so no request is timed by the real clock.
        set_chat_clock([this] { return clock.load(); });
        start();
    }
    void TearDown() override {
        LanIpcTest::TearDown();
        // The clock function captures this fixture, so it must be taken out before the fixture and
        // its counter are destroyed.
        set_chat_clock(nullptr);
    }
    // Atomic, so that a thread other than the test's can read it while the test moves it on.
    std::atomic<std::uint64_t> clock{1'000'000};
};

// A read is answered from the cache at once; the refresh goes out beside it as a mod-chat-action
// event. The second conversations read falls at the same moment as the first and asks for nothing,
// and the third comes 8,000 ms later and does.
TEST_F(ChatRoutes, ReadsAnswerTheCacheAndAskForARefreshAtMostOncePerInterval) {
    EXPECT_EQ(ask(get("/chat/conversations")).body, "[]");
    EXPECT_EQ(ask(get("/chat/conversations")).body, "[]");
    clock += 8000;
    (void)ask(get("/chat/conversations"));
    // "%2B5" decodes to "+5", a valid limit, so the missing conversation is what holds the refresh
    // back.
    EXPECT_EQ(ask(get("/chat/history?limit=%2B5")).body, "[]");  // no conversation: no refresh
    (void)ask(get("/chat/history?conversation_id=c+1&limit=500&before_id=x"));
    (void)ask(get("/chat/history?conversation_id=c+1"));
    clock += 2500;
    (void)ask(get("/chat/history?conversation_id=c+1&limit=0"));
    // Of three history reads for "c 1" two get through: the first, with 500 cut to 80, and the one
    // 2,500 ms later, with 0 raised to 1. The read between them shares the first one's moment. The
    // plus sign in "c+1" reads as a space.
    EXPECT_THAT(payloads("mod-chat-action"),
                ElementsAre(R"({"action":"chat-conversations","payload":{}})",
                            R"({"action":"chat-conversations","payload":{}})",
                            R"({"action":"chat-history","payload":{"conversation_id":"c 1","limit":80}})",
                            R"({"action":"chat-history","payload":{"conversation_id":"c 1","limit":1}})"));
    ASSERT_TRUE(set_chat_history("c 1", parsed(R"([{"id":"m","conversation_id":"c 1","created_at":1}])")));
    clock += 2500;
    // The wait is again 2,500 ms, enough for a refresh while nothing was cached. With a message
    // cached the longer interval applies, so the count below stays at four. "%20" names the same
    // conversation as the plus sign did.
    EXPECT_EQ(ask(get("/chat/history?conversation_id=c%201")).body, R"([{"id":"m","conversation_id":"c 1","created_at":1}])");
    EXPECT_EQ(payloads("mod-chat-action").size(), 4u);  // cached now: 12 s between refreshes
}

// The action name is the path with its slash turned into a hyphen, and the payload is the body as
// parsed: unknown fields stay, and an array is as good as an object.
TEST_F(ChatRoutes, ActionsAreRelayedWholeOrRefusedWithTheShortReason) {
    const auto sent = ask(post("/chat/send", R"({"conversation_id":"c","body":"hi","extra":[1]})"));
    EXPECT_EQ(sent.status, 202);
    EXPECT_EQ(ask(post("/group/set-perms", "[1,2]")).status, 202);
    EXPECT_THAT(payloads("mod-chat-action"),
                ElementsAre(R"({"action":"chat-send","payload":{"conversation_id":"c","body":"hi","extra":[1]}})",
                            R"({"action":"group-set-perms","payload":[1,2]})"));
    EXPECT_EQ(ask(post("/chat/edit", "{bad")).body, "chat JSON parse error: Failed to parse the request body as JSON");
    // The body is valid JSON here, so the content type alone causes the refusal.
    EXPECT_EQ(ask(post("/chat/delete", "{}", "Content-Type: text/plain\r\n")).body,
              "chat JSON parse error: Expected request with `Content-Type: application/json`");
    // The trailing slash makes this a path that no route matches, so the answer is 404 and not a
    // relayed action.
    EXPECT_EQ(ask(post("/chat/forward/", "{}")).status, 404);
}

}  // namespace
}  // namespace ruvo::social

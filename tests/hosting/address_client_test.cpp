/*
 * Tests the client side of the address service: a connection is greeted with a hello, logged in
 * through the Minecraft session join and then kept in a slot for later requests. The first tests
 * check the reading and writing of single messages. The AddressClient tests send requests to a
 * fake service and count its connections and logins to tell a reused session from a new one. A
 * failed or abandoned request must leave the slot empty, because a reply still under way could
 * otherwise be taken for the answer to the next request.
 */
#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "address_fixture.hpp"
#include "core/runtime.hpp"
#include "hosting/sharing/address_protocol.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {
namespace {

using Json = nlohmann::ordered_json;
// The answer for broken replies, for error codes the client does not know and for a service it
// cannot reach.
constexpr std::string_view service_unavailable = "The address service is unavailable. Try again shortly.";

TEST(AddressReply, IsSuccessfulOnlyWhenOkIsTheBooleanTrue) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // Success needs the boolean true itself, so "true" and 1 are refused, while missing data is
    // read as null. Error codes are matched exactly: "Name-Taken" is unknown and falls back to the
    // general text, like a code that is not a string.
    const Case cases[] = {
        {R"({"ok":true,"data":{"a":1}})", R"({"a":1})"},
        {R"({"ok":true})", "null"},
        {R"({"ok":false})", std::string(service_unavailable)},
        {R"({"ok":"true","data":1})", std::string(service_unavailable)},
        {R"({"ok":1,"data":1})", std::string(service_unavailable)},
        {R"([true])", std::string(service_unavailable)},
        {"not json", std::string(service_unavailable)},
        {R"({"ok":false,"error":"name-taken"})", "This address is already taken. Choose another name."},
        {R"({"ok":false,"error":"Name-Taken"})", std::string(service_unavailable)},
        {R"({"ok":false,"error":7})", std::string(service_unavailable)},
        {R"({"ok":false,"error":"invalid-name"})",
         "Use 1\u201363 letters, numbers or hyphens. Start and end with a letter or number."},
        {R"({"ok":false,"error":"rate-limited"})", "Too many address checks. Wait a minute and try again."},
        {R"({"ok":false,"error":"reserved-name"})", "This name is reserved for RUVO. Choose another name."},
        {R"({"ok":false,"error":"not-configured"})",
         "Public address setup is not available yet. The address-service update must be installed on the VPS."},
        {R"({"ok":false,"error":"capacity-reached"})",
         "The public relay has reached its current address limit. Your local server still works."},
        {R"({"ok":false,"error":"authentication-failed"})",
         "Your Minecraft login could not be verified. Sign in again and retry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto reply = read_address_reply(c.text);
        // Data and error text share one column, so a case also fails if a refusal is read as a
        // success.
        EXPECT_EQ(reply ? reply->dump() : reply.error(), c.expected);
    }
}

TEST(AddressHello, AcceptsOnlyTheInteger1) {
    EXPECT_TRUE(check_address_hello(Json::parse(R"({"protocol":1,"extra":true})")));
    // The JSON library holds 1.0 equal to 1 when comparing values, so the type has to be checked
    // as well to refuse it.
    for (const char* data : {R"({"protocol":2})", R"({"protocol":"1"})", R"({"protocol":1.0})", "{}", "null"})
        EXPECT_FALSE(check_address_hello(Json::parse(data))) << data;
}

TEST(HostingOwnerId, Is32LowerCaseHexDigitsWithoutDashes) {
    EXPECT_EQ(hosting_owner_id("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), owner_a);
    // One digit too few, one too many, the right length with a character that is no hex digit, and
    // no id at all.
    for (const std::string& id : {std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "x", std::string()})
        EXPECT_EQ(hosting_owner_id(id).error(), "Sign in to your Minecraft account to choose a public address.") << id;
}

TEST(AddressMessages, KeepTheirKeysSorted) {
    // The whole text is compared. The arguments come as op, server id and name, but the keys are
    // written in alphabetical order.
    EXPECT_EQ(address_request_message("check", remote_1, "friends"),
              R"({"name":"friends","op":"check","server_id":")" + remote_1 + R"("})");
    EXPECT_EQ(address_login_message("-5666", "FakePlayer"), R"({"server_id":"-5666","username":"FakePlayer"})");
}

class AddressClient : public AddressFixture {
public:
    // Standing answers for the two operations the tests use most. A test that needs another reply
    // queues it, and the request after that gets these again.
    AddressClient() {
        service.on("check", [](const Json& request) {
            return test::FakeAddressService::ok({{"name", request["name"]}, {"available", true}, {"current", false}});
        });
        service.on("get", [](const Json&) { return test::FakeAddressService::ok(nullptr); });
    }
};

TEST_F(AddressClient, TwoRequestsShareOneLoginAndTheSecondSendsOnlyItself) {
    ASSERT_TRUE(request("check", "friends"));
    ASSERT_TRUE(request("get"));
    EXPECT_EQ(service.connections(), 1);
    EXPECT_EQ(service.logins(), 1);
    // The join at the Minecraft session service belongs to the login, so a reused session must not
    // cause a second one.
    EXPECT_EQ(services.journal(test::fake_routes::session_join).size(), 1u);
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].dump(), R"({"name":"friends","op":"check","server_id":")" + remote_1 + R"("})");
    EXPECT_EQ(sent[1]["op"], "get");
    // A request without a name still carries the key, with an empty text.
    EXPECT_EQ(sent[1]["name"], "");
}

TEST_F(AddressClient, TheSessionIsReusedFor480SecondsExactly) {
    ASSERT_TRUE(request("get"));
    advance(std::chrono::seconds(480));
    ASSERT_TRUE(request("get"));
    EXPECT_EQ(service.logins(), 1);
    // The session was used a moment ago but is now 480 s and 1 ns old. The new login shows that
    // its age counts from its opening and that use does not extend it.
    advance(std::chrono::nanoseconds(1));
    ASSERT_TRUE(request("get"));
    EXPECT_EQ(service.logins(), 2);
    EXPECT_EQ(service.connections(), 2);
}

TEST_F(AddressClient, AnotherOwnerLogsInAnew) {
    ASSERT_TRUE(request("get"));
    sign_in(owner_b);
    // The second login needs a join of its own. Join check and login owner are set to suit
    // owner_b, so the only question left is whether the session of owner_a is passed over.
    services.push(test::fake_routes::session_join, test::FakeResponse{.status = 204});
    service.set_join_check([](const Json&) { return true; });
    service.set_login_owner(owner_b);
    ASSERT_TRUE(request("get", "", owner_b));
    EXPECT_EQ(service.logins(), 2);
}

TEST_F(AddressClient, ARefusalDiscardsTheSessionAndTheNextRequestOpensANewOne) {
    service.push("check", test::FakeAddressService::error("name-taken"));
    EXPECT_EQ(request_error("check", "friends"), "This address is already taken. Choose another name.");
    // Checked before the next request, which would fill the slot again. Even a well-formed refusal
    // ends the session, not just a broken connection.
    EXPECT_FALSE(session_cached());
    ASSERT_TRUE(request("check", "friends"));
    EXPECT_EQ(service.logins(), 2);
    EXPECT_TRUE(session_cached());
}

TEST_F(AddressClient, AReplyMayHoldAtMost4096BytesOfText) {
    auto reply_of = [](std::size_t size) {
        std::string text = R"({"ok":true,"data":")";
        const std::string end = R"("})";
        // Fills the reply to exactly `size` bytes. For 4096 the start takes 19 and the end 2,
        // which leaves 4075 times x. Both replies are valid JSON, so only the length can decide.
        text.append(size - text.size() - end.size(), 'x');
        return text + end;
    };
    service.push("get", reply_of(4096));
    EXPECT_TRUE(request("get"));
    service.push("get", reply_of(4097));
    EXPECT_EQ(request_error("get"), service_unavailable);
    // An oversized reply costs the session too; the connection is not used again after it.
    EXPECT_FALSE(session_cached());
}

TEST_F(AddressClient, APingWhileAReplyIsAwaitedIsAnsweredWithItsPayload) {
    service.ping_before_next_reply("are-you-there");
    ASSERT_TRUE(request("get"));
    // The request can finish before the service has read the pong, so its arrival has to be waited
    // for.
    ASSERT_TRUE(test::wait_until([&] { return !service.pongs().empty(); }));
    EXPECT_EQ(service.pongs().front(), "are-you-there");
}

TEST_F(AddressClient, AHelloOtherThanProtocol1LeavesTheSlotEmpty) {
    for (const char* hello : {R"({"ok":true,"data":{"protocol":2}})", R"({"ok":true,"data":{"protocol":"1"}})",
                              R"({"ok":true,"data":{"protocol":1.0}})"}) {
        SCOPED_TRACE(hello);
        service.set_hello(hello);
        EXPECT_EQ(request_error("get"), service_unavailable);
        EXPECT_FALSE(session_cached());
    }
    // No login was sent in any round, so the hello is checked before the client identifies itself.
    EXPECT_EQ(service.logins(), 0);
}

TEST_F(AddressClient, TheLoginMustNameTheOwnerExactly) {
    // This is owner_a in upper case. The service's answer has to match the owner character by
    // character, so it counts as a different account.
    service.set_login_owner("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    EXPECT_EQ(request_error("get"), "Your Minecraft login could not be verified. Sign in again and retry.");
    // The right owner is restored first, so that the second failure can only come from the join
    // check.
    service.set_login_owner(owner_a);
    service.set_join_check([](const Json&) { return false; });
    EXPECT_EQ(request_error("get"), "Your Minecraft login could not be verified. Sign in again and retry.");
    EXPECT_FALSE(session_cached());
}

TEST_F(AddressClient, ARefusedJoinOrAnotherSignedInAccountEndsTheLogin) {
    services.push(test::fake_routes::session_join, test::FakeResponse{.status = 403, .body = "no"});
    EXPECT_EQ(request_error("get"), "Your Minecraft login could not be verified. Sign in again and retry.");
    // The signed-in account is still owner_a, so asking on behalf of owner_b is answered as a
    // changed account and not as a failed login.
    auto changed = request("get", "", owner_b);
    EXPECT_EQ(changed.error(), "Your account changed. Try again.");
    sign_out();
    EXPECT_EQ(request_error("get"), "Your Minecraft login could not be verified. Sign in again and retry.");
    // All three attempts end before the login message goes out, since the join has to succeed
    // first.
    EXPECT_EQ(service.logins(), 0);
}

TEST_F(AddressClient, ASessionTheServiceClosedWhileIdleFailsOnceThenReconnects) {
    ASSERT_TRUE(request("get"));
    service.close_connections();
    // The closed connection is only noticed when it is used. The request is not repeated by
    // itself: it fails and empties the slot, and the next one connects again.
    EXPECT_EQ(request_error("get"), service_unavailable);
    ASSERT_TRUE(request("get"));
    EXPECT_EQ(service.connections(), 2);
}

TEST_F(AddressClient, AnUnreachableServiceIsUnavailable) {
    // Nothing normally listens on this local port, so the connection attempt fails and the hello
    // is never reached.
    test::ScopedEndpoints closed([](core::http::Endpoints& e) { e.address_service = "wss://127.0.0.1:9"; });
    EXPECT_EQ(request_error("get"), service_unavailable);
}

// A caller that gives up after its request went out must not leave the reply behind for the
// next request to take as its own.
TEST_F(AddressClient, AnAbandonedRequestTakesItsSessionWithIt) {
    using namespace boost::asio::experimental::awaitable_operators;
    service.push("check", [](const Json&) { return test::FakeAddressService::ok("the check's reply"); });
    service.hold("check");
    auto [give_up, given_up] = core::make_stop_signal();
    // The values are passed as parameters and not captured. The lambda object is gone after this
    // statement, while the coroutine's frame keeps its own parameters until it ends.
    auto abandoned = test::start_on_runtime(
        [](std::shared_ptr<core::AppHandle> handle, HostingAddressState& state, core::StopReceiver stop)
            -> boost::asio::awaitable<bool> {
            // The operator waits for whichever side ends first and cancels the other. Index 1 is
            // the stop signal, so true means that the request was given up and not answered.
            auto outcome = co_await (address_service_request(handle, state, owner_a, "check", remote_1, "friends") ||
                                     stop.stopped());
            co_return outcome.index() == 1;
        }(app, *addresses, given_up));
    // Giving up before the request has reached the service would leave no late reply, and the test
    // would show nothing.
    ASSERT_TRUE(service.wait_until_held("check"));
    give_up.send(true);
    EXPECT_TRUE(abandoned.get());
    // The late reply is let go before the next request. On a reused connection that request would
    // read "the check's reply" as its own answer.
    service.release("check");
    service.push("get", test::FakeAddressService::ok("the get's reply"));
    auto answer = request("get");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "the get's reply");
}

// The same when the caller's frame is destroyed without resuming (the runtime's end): nothing of
// the exchange may stay in the slot.
TEST_F(AddressClient, ARequestWhoseFrameIsDestroyedLeavesNoSessionBehind) {
    service.push("check", [](const Json&) { return test::FakeAddressService::ok("the check's reply"); });
    service.hold("check");
    auto abandoned = test::start_on_runtime(address_service_request(app, *addresses, owner_a, "check", remote_1, "friends"));
    ASSERT_TRUE(service.wait_until_held("check"));
    (void)core::stop_runtime();
    // The runtime has to run again for the request below. The future of the abandoned request is
    // not read, because its coroutine never reaches an end.
    core::start_runtime();
    service.release("check");
    // This must come before the next request, whose own session would fill the slot.
    EXPECT_FALSE(session_cached());
    service.push("get", test::FakeAddressService::ok("the get's reply"));
    auto answer = request("get");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "the get's reply");
}

}  // namespace
}  // namespace ruvo::hosting::testing

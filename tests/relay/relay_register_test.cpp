// Registration at a loopback FakeRelay: what the relay receives, and every way it can fail.

#include <gtest/gtest.h>

#include "relay/relay_fixture.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/test_ca.hpp"

namespace ruvo::relay {
namespace {

using namespace test_fixture;
using ruvo::test::FakeRelay;

// Runs one registration to its end and keeps only the text of the result. The control connection
// of a success is not handed back, so a test that needs it open calls register_with_relay itself.
std::string register_outcome(const RelayConfig& config, RelayTimes times = {}) {
    return relay_outcome(ruvo::test::run_on_runtime(register_with_relay(config, times)));
}

// The control connection stays in a local variable to the end of the test, so the checks on the
// relay run while the agent's side still holds it.
TEST(RegisterWithRelay, SendsTheRegisterMessageAndKeepsTheConnectionOpenAfterReady) {
    FakeRelay relay(relay_options());
    LocalServer local(LocalServer::echo);
    auto control = ruvo::test::run_on_runtime(register_with_relay(config_for(relay, local.port())));
    ASSERT_TRUE(control.has_value()) << control.error();
    EXPECT_TRUE(relay.wait_registered());
    EXPECT_EQ(relay.first_texts(), std::vector<std::string>{relay.register_text()});
    // The local server counts on its accept thread, which may run later than the agent's connect,
    // so the count is awaited and not read once.
    EXPECT_TRUE(ruvo::test::wait_until([&] { return local.accepted() == 1; }));  // the probe
}

TEST(RegisterWithRelay, ReachesARelayOnTheIpv6Loopback) {
    auto options = relay_options();
    options.ipv6 = true;
    FakeRelay relay(options);
    LocalServer local(LocalServer::echo);
    EXPECT_EQ(register_outcome(config_for(relay, local.port())), "ok");
    EXPECT_EQ(relay.first_texts(), std::vector<std::string>{relay.register_text()});
}

// A fresh FakeRelay per case gives one scripted answer to the registration, and one local server
// serves all the cases, since each of them needs the local port to accept.
TEST(RegisterWithRelay, FailsOnTheRelaysAnswer) {
    struct Case {
        const char* name;
        FakeRelay::Answer answer;
        std::string token;
        std::string expected;
    };
    // The first three cases send the right token, so the scripted answer alone decides them. The
    // last leaves the answer at ready and changes the token, so there the relay's check of the
    // token is what fails the registration.
    const std::vector<Case> cases = {
        {"a ping before ready", FakeRelay::Answer::ping_then_ready, access_token, "Expected bounded control message"},
        {"connect in place of ready", FakeRelay::Answer::connect, access_token, "Relay did not accept registration"},
        {"a close", FakeRelay::Answer::close, access_token, "Expected bounded control message"},
        {"a wrong token is closed", FakeRelay::Answer::ready, std::string(64, 'f'), "Expected bounded control message"},
    };
    LocalServer local(LocalServer::echo);
    for (const auto& [name, answer, token, expected] : cases) {
        auto options = relay_options();
        options.register_answer = answer;
        FakeRelay relay(options);
        auto config = config_for(relay, local.port());
        config.token = token;
        const std::string result = register_outcome(config);
        EXPECT_EQ(result, expected) << name;
        // The error text must not repeat the token that this case sent, which for the last case is
        // the wrong one.
        EXPECT_EQ(result.find(token), std::string::npos) << name;
    }
}

// The ready object is 16 bytes long, so 2032 spaces make a text of 2048 bytes and 2033 make one of
// 2049. White space after a JSON value is legal, which leaves the size as the only difference
// between the two cases.
TEST(RegisterWithRelay, ReadsAReadyOfUpTo2048Bytes) {
    LocalServer local(LocalServer::echo);
    for (const auto& [size, expected] : std::vector<std::pair<std::size_t, std::string>>{
             {2048, "ok"}, {2049, "Expected bounded control message"}}) {
        auto options = relay_options();
        options.register_answer = FakeRelay::Answer::text;
        options.answer_text = R"({"type":"ready"})";
        options.answer_text.append(size - options.answer_text.size(), ' ');
        FakeRelay relay(options);
        EXPECT_EQ(register_outcome(config_for(relay, local.port())), expected) << size;
    }
}

// The relay takes the connection and then says nothing. Only control_reply is shortened, to 200
// ms, so the wait for the answer is the limit that runs out.
TEST(RegisterWithRelay, TimesOutOnASilentRelay) {
    auto options = relay_options();
    options.register_answer = FakeRelay::Answer::silence;
    FakeRelay relay(options);
    LocalServer local(LocalServer::echo);
    RelayTimes times;
    times.control_reply = std::chrono::milliseconds(200);
    EXPECT_EQ(register_outcome(config_for(relay, local.port()), times), timed_out_text);
}

TEST(RegisterWithRelay, NeverReachesTheRelayWhileTheLocalServerIsDown) {
    FakeRelay relay(relay_options());
    std::uint16_t closed_port = 0;
    {
        // The server exists only to get a port number from the system. Its acceptor closes at the
        // end of the block, after which a connect to that port is refused; on Linux this is error
        // 111.
        LocalServer gone(LocalServer::echo);
        closed_port = gone.port();
    }
    EXPECT_EQ(register_outcome(config_for(relay, closed_port)), "Connection refused (os error 111)");
    // The relay was up and would have answered. A count of zero therefore shows that the local
    // server is tried first and that its failure ends the registration.
    EXPECT_EQ(relay.connections(), 0u);
}

// Both servers are up, so neither of them can be the reason for the failure. The two counts of
// zero show that the host is checked before the probe of the local server and before the relay is
// dialled.
TEST(RegisterWithRelay, ChecksTheRecordBeforeAnyConnection) {
    FakeRelay relay(relay_options());
    LocalServer local(LocalServer::echo);
    auto config = config_for(relay, local.port());
    config.host = "elsewhere.example";
    EXPECT_EQ(register_outcome(config), "Only *.play.ruvohost.example is allowed");
    EXPECT_EQ(local.accepted(), 0u);
    EXPECT_EQ(relay.connections(), 0u);
}

// wss to a fake under the name relay.test, which the endpoints record maps to 127.0.0.1.
struct WssCase {
    const char* name;
    // When false, the fake's certificate is signed by a CA of the test's own that is not in the
    // extra CA file.
    bool trusted_ca;
    // The names the fake's certificate is issued for. The agent dials relay.test in every case, so
    // a certificate for other.test has a good signature and still must fail.
    std::vector<std::string> certificate_hosts;
    std::string expected;  // "ok" or a part of the error
};

TEST(RegisterWithRelay, OverWssChecksTheCertificateAndTheHostName) {
    // The relays get a pointer to this CA, so it is declared outside the loop and outlives each of
    // them.
    const ruvo::test::TestCa other_ca;
    const std::vector<WssCase> cases = {
        {"trusted, right name", true, {"relay.test"}, "ok"},
        {"another CA", false, {"relay.test"}, "certificate verify failed"},
        {"another name", true, {"other.test"}, "certificate verify failed"},
    };
    LocalServer local(LocalServer::echo);
    const ruvo::test::ScopedEndpoints endpoints([](core::http::Endpoints& record) {
        record.extra_ca_file = ruvo::test::TestCa::shared().certificate_file();
        record.host_map = {"relay.test"};
    });
    for (const auto& [name, trusted_ca, hosts, expected] : cases) {
        auto options = relay_options();
        options.tls = true;
        options.certificate_hosts = hosts;
        // Null leaves the fake on its default CA. The first case can only pass if that is the
        // shared one, whose certificate the endpoints record names.
        options.ca = trusted_ca ? nullptr : &other_ca;
        FakeRelay relay(options);
        auto config = config_for(relay, local.port());
        // The map entry for relay.test has no port, so the address itself has to carry the fake's
        // port.
        config.url = fmt::format("wss://relay.test:{}/tunnel", relay.port());
        const std::string result = register_outcome(config);
        EXPECT_NE(result.find(expected), std::string::npos) << name << ": " << result;
        // After a failed certificate check the relay must not have read a message at all, because
        // the register message carries the token.
        if (expected != "ok") {
            EXPECT_TRUE(relay.first_texts().empty()) << name;
        }
    }
}

TEST(RegisterWithRelay, OverWssReachesAFakeOnAnotherPortThroughTheHostMap) {
    LocalServer local(LocalServer::echo);
    auto options = relay_options();
    options.tls = true;
    options.certificate_hosts = {"relay.test"};
    // The fake is built before the endpoints record, because its port is known only then and goes
    // into the map entry.
    FakeRelay relay(options);
    // The relay's address names no port (443); the map sends it to the fake's port.
    const ruvo::test::ScopedEndpoints endpoints([&](core::http::Endpoints& record) {
        record.extra_ca_file = ruvo::test::TestCa::shared().certificate_file();
        record.host_map = {fmt::format("relay.test:{}", relay.port())};
    });
    auto config = config_for(relay, local.port());
    config.url = "wss://relay.test/tunnel";
    EXPECT_EQ(register_outcome(config), "ok");
    EXPECT_EQ(relay.first_texts(), std::vector<std::string>{relay.register_text()});
}

}  // namespace
}  // namespace ruvo::relay

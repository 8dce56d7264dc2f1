// The endpoints record: public defaults, the RUVO_ENDPOINTS file, and that clients honour it.

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/url.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::core::http {
namespace {

using ::testing::HasSubstr;

TEST(HttpEndpoints, StartWithThePublicAddresses) {
    const Endpoints defaults;
    EXPECT_EQ(defaults.update_host, "https://update.ruvo.example");
    EXPECT_EQ(defaults.maker_site, "https://ruvo.example");
    EXPECT_TRUE(defaults.extra_ca_file.empty());
    EXPECT_TRUE(defaults.host_map.empty());
}

// The maker's services do not exist here: a default that someone could register would receive
// every shared server's traffic and every player's sign-in challenge.
TEST(HttpEndpoints, TheMakersServicesDefaultToNamesThatNeverResolve) {
    const Endpoints defaults;
    const std::pair<const char*, std::string> makers[] = {
        {"update_host", defaults.update_host}, {"maker_site", defaults.maker_site},
        {"maker_api", defaults.maker_api},     {"maker_backend", defaults.maker_backend},
        {"relay", defaults.relay},             {"address_service", defaults.address_service},
        {"signaling", defaults.signaling},
    };
    for (const auto& [field, address] : makers) {
        const auto url = parse_url(address);
        ASSERT_TRUE(url && url->host) << field << ": " << address;
        const auto host = url->host->serialize();
        EXPECT_TRUE(host.ends_with(".example") || host.ends_with(".invalid")) << field << ": " << address;
    }
    EXPECT_EQ(defaults.hosting_name_server, "");
    EXPECT_EQ(defaults.hosting_service_address, "");
}

// Each field takes the schemes of its protocol and nothing else; the refusal names the field.
TEST(HttpEndpoints, EachFieldTakesTheSchemesOfItsProtocol) {
    struct Case {
        const char* field;
        const char* address;
        bool taken;
    };
    const Case cases[] = {
        {"relay", "wss://relay.ruvo.test", true},
        {"relay", "ws://127.0.0.1:4000", true},
        {"relay", "https://relay.ruvo.test", false},
        {"relay", "http://127.0.0.1:4000", false},
        {"relay", "relay.ruvo.test", false},
        {"address_service", "wss://addresses.ruvo.test", true},
        {"address_service", "WS://127.0.0.1:4001", true},
        {"address_service", "https://addresses.ruvo.test", false},
        {"signaling", "ws://127.0.0.1:4002", true},
        {"signaling", "wss://signal.ruvo.test", true},
        {"signaling", "http://127.0.0.1:4002", false},
        {"signaling", "ftp://signal.ruvo.test", false},
        {"maker_api", "https://api.ruvo.test", true},
        {"maker_api", "http://127.0.0.1:4003", true},
        {"maker_api", "wss://api.ruvo.test", false},
        {"update_host", "ws://127.0.0.1:4004", false},
        {"discord", "wss://discord.test", false},
    };
    for (const auto& c : cases) {
        const auto record = parse_endpoints(fmt::format(R"({{"{}": "{}"}})", c.field, c.address));
        EXPECT_EQ(record.has_value(), c.taken) << c.field << " = " << c.address;
        if (!record) {
            EXPECT_THAT(record.error(), ::testing::StartsWith(fmt::format("\"{}\": ", c.field)));
        }
    }
    const auto relay = parse_endpoints(R"({"relay": "ws://127.0.0.1:4000", "signaling": "wss://signal.ruvo.test"})");
    ASSERT_TRUE(relay) << relay.error();
    EXPECT_EQ(relay->relay, "ws://127.0.0.1:4000");
    EXPECT_EQ(relay->signaling, "wss://signal.ruvo.test");
}

TEST(HttpEndpoints, AFileOverridesOnlyTheKeysItNames) {
    auto record = parse_endpoints(R"({
        "update_host": "https://update.ruvo.test:4430",
        "extra_ca_file": "/tmp/ca.pem",
        "host_map": ["update.ruvo.test", "site.ruvo.test"]
    })");

    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->update_host, "https://update.ruvo.test:4430");
    EXPECT_EQ(record->maker_site, Endpoints{}.maker_site);
    EXPECT_EQ(record->extra_ca_file, "/tmp/ca.pem");
    EXPECT_EQ(record->host_map, (std::vector<std::string>{"update.ruvo.test", "site.ruvo.test"}));
}

TEST(HttpEndpoints, RefuseABadFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"{", "not valid JSON."},
        {R"(["update_host"])", "the endpoints must be a JSON object."},
        {R"({"update_hots": "https://x.test"})", "unknown key \"update_hots\"."},
        {R"({"update_host": 443})", "\"update_host\" must be a string."},
        {R"({"maker_site": "ftp://x.test"})", "\"maker_site\": Unsupported URL scheme \"ftp\""},
        {R"({"host_map": "a.test"})", "\"host_map\" must be an array of host names."},
        {R"({"host_map": [1]})", "\"host_map\" must be a string."},
        {R"({"extra_ca_file": null})", "\"extra_ca_file\" must be a string."},
    };
    for (const auto& [text, error] : cases) {
        auto record = parse_endpoints(text);
        ASSERT_FALSE(record) << text;
        EXPECT_THAT(record.error(), HasSubstr(error));
    }
}

TEST(HttpEndpoints, ReadAFileOrNameItsProblem) {
    test::TempDir temp;
    const auto good = temp.write("e.json", R"({"maker_site": "http://127.0.0.1:8080"})");
    const auto bad = temp.write("bad.json", R"({"maker_site": 1})");

    EXPECT_EQ(read_endpoints_file(good)->maker_site, "http://127.0.0.1:8080");
    EXPECT_EQ(read_endpoints_file(bad).error(), "\"" + bad.string() + "\": \"maker_site\" must be a string.");
    EXPECT_THAT(read_endpoints_file(temp / "none.json").error(), HasSubstr("(os error 2)"));
}

TEST(HttpEndpoints, RepointedRecordReachesEveryClient) {
    test::FakeHttpServer server({.https = true, .hosts = {"update.ruvo.test"}});
    server.route("GET", "/api/update-stable.php", {.body = "{}"});
    test::ScopedEndpoints scope([&](Endpoints& e) {
        server.apply_to(e);
        e.update_host = server.origin();
    });

    const auto base = endpoints().update_host;
    EXPECT_TRUE(shared_http_client().get(base + "/api/update-stable.php"));
    EXPECT_TRUE(download_http_client().value().get(base + "/api/update-stable.php"));
    EXPECT_EQ(server.requests().size(), 2u);
}

// A blocking task may still be asking for the record while the process exits; under the
// sanitizers a record destroyed with the statics ends the child with their status instead.
TEST(HttpEndpointsDeathTest, StayReadableWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> reading{false};
            std::thread([&reading] {
                for (;;) {
                    if (endpoints().update_host.empty()) std::abort();
                    reading = true;
                }
            }).detach();
            while (!reading) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The environment is read at first use in the process, so these run in a fresh child process.
class HttpEndpointsFromEnvironment : public test::TempDirTest {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(HttpEndpointsFromEnvironment, AreReadOnceAtFirstUse) {
    const auto file = temp.write("e.json", R"({"update_host": "http://127.0.0.1:9"})");
    test::ScopedEnv env("RUVO_ENDPOINTS", file.c_str());
    EXPECT_EXIT(
        {
            const bool loaded = endpoints().update_host == "http://127.0.0.1:9";
            temp.write("e.json", R"({"update_host": "http://127.0.0.1:10"})");
            const bool kept = endpoints().update_host == "http://127.0.0.1:9";
            std::exit(loaded && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A test that means to stay on loopback must never go on against the real services: the first
// use of a record that cannot be read ends the process with one line that names the problem.
TEST_F(HttpEndpointsFromEnvironment, ABadFileStopsTheProgramWithItsReason) {
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {temp.write("scheme.json", R"({"relay": "https://relay.ruvo.test"})"), "\"relay\": Unsupported URL scheme \"https\""},
        {temp.write("type.json", R"({"update_host": 1})"), "\"update_host\" must be a string."},
        {temp / "missing.json", "(os error 2)"},
    };
    for (const auto& [file, reason] : cases) {
        test::ScopedEnv env("RUVO_ENDPOINTS", file.c_str());
        const auto one_line = [reason](const std::string& err) {
            const auto start = err.find("[RUVO] RUVO_ENDPOINTS refused: ");
            if (start == std::string::npos || err.find("[RUVO]", start + 1) != std::string::npos) return false;
            const auto line = err.substr(start, err.find('\n', start) - start);
            return line.find(reason) != std::string::npos;
        };
        EXPECT_EXIT(
            {
                (void)endpoints();
                std::exit(0);
            },
            ::testing::ExitedWithCode(endpoints_refused_exit_code), ::testing::Truly(one_line))
            << file;
    }
}

}  // namespace
}  // namespace ruvo::core::http

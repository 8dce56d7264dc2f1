// The bridge routes as the mod meets them: through the real receiver on a loopback socket, with
// its Host guard and body reading, onto a real server folder and real saves.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge_fixture.hpp"
#include "core/http_server_client.hpp"
#include "hosting/bridge/bridge_routes.hpp"
#include "social/lan_ipc.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {
namespace {

// Starts the receiver with the two bridge handlers and talks to it in raw HTTP, so that a test can
// send headers and bodies a regular client would not produce.
class BridgeReceiver : public BridgeFixture {
protected:
    void SetUp() override {
        social::LanIpcLinks links;
        // The handlers look up the fixture's members at each request. A test may therefore put a
        // new slot in place between requests, and the running receiver uses it.
        links.server_info_for_mod = [this](const core::http_server::Request& request) {
            return server_info_for_mod(*app, request);
        };
        links.world_import_request = [this](const core::http_server::Request& request) {
            return world_import_request(*app, *slot, request);
        };
        receiver = social::run_lan_ipc_server(*app, port, std::move(links));
        ASSERT_TRUE(receiver);
    }

    // The defaults make up a request that is accepted once the server and the world "Survival"
    // exist, so a case names only what it changes.
    struct Ask {
        std::string body = offer_body();
        std::string type = "application/json";
        std::string authorization;  // the mod's own when empty
        std::string host;           // 127.0.0.1:{port} when empty
    };
    // The protocol is a plain int so that a case can send 256, the first value that no longer fits
    // into 8 bits.
    static std::string offer_body(std::string_view save_folder = "Survival", std::string_view name = "Imported",
                                  std::string_view server_id = "local", int protocol = 1) {
        return nlohmann::json{{"protocol", protocol}, {"server_id", server_id}, {"save_folder", save_folder},
                              {"display_name", name}}
            .dump();
    }
    // An empty host or authorization stands for the valid one, so a case cannot leave these
    // headers out; the nearest is "Bearer " without a token. An empty type, in contrast, drops the
    // Content-Type line.
    test::RawAnswer post(const Ask& ask) {
        std::string request = "POST /server/world-import HTTP/1.1\r\nHost: " +
                              (ask.host.empty() ? host_value() : ask.host) + "\r\n";
        request += "Authorization: " + (ask.authorization.empty() ? bearer() : ask.authorization) + "\r\n";
        if (!ask.type.empty()) request += "Content-Type: " + ask.type + "\r\n";
        // The length is taken from the body as it is sent, so a broken body is still delivered
        // whole and is refused for its content.
        request += "Content-Length: " + std::to_string(ask.body.size()) + "\r\n\r\n" + ask.body;
        return exchange(request);
    }
    test::RawAnswer catalogue(std::string_view authorization) {
        return exchange("GET /server/local HTTP/1.1\r\nHost: " + host_value() + "\r\nAuthorization: " +
                        std::string(authorization) + "\r\n\r\n");
    }
    // Opens a new connection for every request. When no answer comes, the failure is recorded and
    // an empty answer returned, so the caller's comparisons fail without reading a missing value.
    test::RawAnswer exchange(const std::string& request) {
        test::RawClient client(port);
        auto answer = client.exchange(request);
        EXPECT_TRUE(answer);
        return answer.value_or(test::RawAnswer{});
    }

    // The receiver's ready announcement speaks to `app` 800 ms after the bind, on a task of its
    // own: it must be over before the handle goes.
    void TearDown() override {
        // The receiver goes first and the announcement is awaited afterwards, its log event being
        // the sign that the task has spoken. A very short test therefore takes at least about 800
        // ms.
        receiver.reset();
        EXPECT_TRUE(test::wait_until([&] {
            for (const auto& event : app->events())
                if (event.name == "lan-ipc:log" && event.payload_json.find("Warte auf POST") != std::string::npos) return true;
            return false;
        }));
    }

    std::unique_ptr<core::http_server::Server> receiver;
};

// The cases follow the order of the checks: the Host guard (403), the size, type and form of the
// body (413, 415, 400, 422), the token (401), then protocol and name, and last the server and
// world. The order shows where two things are wrong at once: the body "[" with a wrong token gets
// 400, not 401.
TEST_F(BridgeReceiver, RefusesEachOfferInTheOrderOfItsChecksAndAcceptsTheFittingOnes) {
    install_server();
    save_world("Survival");
    // Three worlds that must be refused: one without level.dat, one where that name is a folder,
    // and one where it is a link. The link leads to a valid file, so it is refused for being a
    // link and not for its content.
    std::filesystem::create_directories(saves() / "NoLevel");
    std::filesystem::create_directories(saves() / "FolderLevel" / "level.dat");
    std::filesystem::create_directories(saves() / "Linked");
    std::filesystem::create_symlink(saves() / "Survival" / "level.dat", saves() / "Linked" / "level.dat");
    const std::string token = bridge_token();
    const std::string unauthorized = R"({"error":"unauthorized"})";
    const std::string invalid = R"({"error":"invalid-request"})";
    const std::string no_world = R"({"error":"invalid-server-or-world"})";
    const struct {
        const char* name;
        Ask ask;
        int status;
        std::string body;  // empty: not compared
    } cases[] = {
        {"a foreign Host", {.host = "evil.example"}, 403, "Forbidden"},
        {"localhost passes the receiver only", {.host = "localhost:" + std::to_string(port)}, 401, unauthorized},
        {"the scheme in lower case", {.authorization = "bearer " + token}, 401, unauthorized},
        {"the scheme alone", {.authorization = "Bearer "}, 401, unauthorized},
        {"one byte off", {.authorization = "Bearer " + token.substr(0, 63) + (token[63] == 'a' ? "b" : "a")}, 401,
         unauthorized},
        {"a body over 8192 bytes", {.body = offer_body("Survival", std::string(9000, 'x'))}, 413, ""},
        {"not declared as JSON", {.type = "text/plain"}, 415, ""},
        {"no content type", {.type = ""}, 415, ""},
        {"not JSON", {.body = "{\"protocol\":"}, 400, ""},
        {"a field missing", {.body = R"({"protocol":1,"server_id":"local"})"}, 422, ""},
        {"a protocol over 8 bits", {.body = offer_body("Survival", "Imported", "local", 256)}, 422, ""},
        {"a refused body goes before the token", {.body = "[", .authorization = "Bearer nope"}, 400, ""},
        {"protocol 2", {.body = offer_body("Survival", "Imported", "local", 2)}, 400, invalid},
        {"49 characters", {.body = offer_body("Survival", std::string(49, 'n'))}, 400, invalid},
        {"spaces only", {.body = offer_body("Survival", "   ")}, 400, invalid},
        {"a tab", {.body = offer_body("Survival", "My\tWorld")}, 400, invalid},
        {"a C1 control", {.body = offer_body("Survival", "My\u0085World")}, 400, invalid},
        {"another server", {.body = offer_body("Survival", "Imported", "other")}, 400, no_world},
        {"the parent folder", {.body = offer_body("..")}, 400, no_world},
        {"a backslash", {.body = offer_body("Survival\\..")}, 400, no_world},
        {"a slash", {.body = offer_body("Survival/region")}, 400, no_world},
        {"no level.dat", {.body = offer_body("NoLevel")}, 400, no_world},
        {"a folder level.dat", {.body = offer_body("FolderLevel")}, 400, no_world},
        {"a linked level.dat", {.body = offer_body("Linked")}, 400, no_world},
        {"no such world", {.body = offer_body("Gone")}, 400, no_world},
        {"48 characters", {.body = offer_body("Survival", std::string(48, 'n'))}, 202, ""},
        {"48 two-byte characters", {.body = offer_body("Survival", [] {
                                        // These 48 characters take 96 bytes in UTF-8, so the case
                                        // fails if the limit of 48 counts bytes.
                                        std::string name;
                                        for (int i = 0; i < 48; ++i) name += "\u00e9";
                                        return name;
                                    }())},
         202, ""},
        {"the array form", {.body = R"([1,"local","Survival","  Spaced "])"}, 202, ""},
        {"extra keys", {.body = R"({"protocol":1,"server_id":"local","save_folder":"Survival","display_name":"X","more":1})"},
         202, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted offer would stay parked and turn the following cases into 409, so each case
        // gets an empty slot, which also has no earlier acceptance to keep a distance from.
        slot = new_slot();
        const auto answer = post(c.ask);
        EXPECT_EQ(answer.status, c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body);
        }
        const auto pending = slot->pending();
        EXPECT_EQ(pending.has_value(), c.status == 202) << "a refused offer changes nothing";
        if (c.status == 202) {
            // The id sent to the mod has to be the one under which the request is parked, because
            // the later decision refers to it.
            EXPECT_EQ(answer.body, nlohmann::json({{"request_id", pending->id}, {"status", "awaiting-launcher-confirmation"}}).dump());
            EXPECT_EQ(pending->id.size(), 64u);
        } else if (c.status >= 400 && c.status != 403 && c.body.empty()) {
            // This covers the refusals whose text is not compared, those with 413, 415, 422 and
            // some with 400: they are plain text, unlike the JSON errors of the bridge.
            EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8") << answer.body;
        }
    }
}

TEST_F(BridgeReceiver, ParksOneOfferAtATimeAndSpacesAcceptedOnesFiveSecondsApart) {
    install_server();
    save_world("Survival");
    save_world("Creative");
    // Leading spaces are kept, although a name of spaces alone is refused.
    const auto first = post({.body = offer_body("Survival", "  Kept as sent")});
    ASSERT_EQ(first.status, 202);
    const auto pending = slot->pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->display_name, "  Kept as sent");
    EXPECT_EQ(pending->save_folder, "Survival");

    EXPECT_EQ(post({}).body, R"({"error":"request-pending"})");
    EXPECT_EQ(post({.body = offer_body("Survival", "  Kept as sent")}).status, 409) << "even for the same world";
    advance(std::chrono::seconds(60));
    EXPECT_EQ(post({.body = offer_body("Creative")}).status, 409) << "a request never expires";
    EXPECT_EQ(slot->pending(), pending);

    // Taking the request empties the slot, so the next refusal can come only from the spacing and
    // not from a pending request.
    ASSERT_TRUE(take_world_import_request(*slot, pending->id));
    // The clock goes back over the 60 seconds and then stands 4999 ms after the first acceptance,
    // 1 ms short of the distance. The next step reaches exactly 5000 ms, which is enough. The time
    // runs from the acceptance, not from the moment the request was taken.
    advance(std::chrono::seconds(-60) + std::chrono::milliseconds(4999));
    const auto early = post({.body = offer_body("Creative")});
    EXPECT_EQ(early.status, 429);
    EXPECT_EQ(early.body, R"({"error":"rate-limited"})");
    EXPECT_FALSE(slot->pending());
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(post({.body = offer_body("Creative")}).status, 202);
    EXPECT_EQ(slot->pending()->save_folder, "Creative");
}

TEST_F(BridgeReceiver, TheTokenReachesNoLog) {
    install_server();
    save_world("Survival");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(post({}).status, 202);
    // The real token under a scheme in lower case is refused, so the path of a refused request is
    // covered too.
    EXPECT_EQ(post({.authorization = "bearer " + bridge_token()}).status, 401);
    EXPECT_EQ(catalogue(bearer()).status, 200);
    const auto printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    // Without this check the next one would also hold if nothing had been captured at all.
    EXPECT_NE(printed.find("/server/world-import"), std::string::npos) << "the requests were logged";
    EXPECT_EQ(printed.find(bridge_token()), std::string::npos);
    for (const auto& event : app->events()) EXPECT_EQ(event.payload_json.find(bridge_token()), std::string::npos);
}

TEST_F(BridgeReceiver, TheCatalogueHoldsTheOneServerOrNone) {
    // No server is installed yet; that is an empty list with status 200, not an error.
    const auto empty = catalogue(bearer());
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, R"({"protocol":1,"servers":[]})");
    EXPECT_EQ(empty.header("Content-Type"), "application/json");
    EXPECT_EQ(catalogue("Bearer " + std::string(64, '0')).body, R"({"error":"unauthorized"})");

    install_server();
    // The body is compared as text, so the order of the keys counts; nlohmann::json writes them
    // sorted by name.
    EXPECT_EQ(catalogue(bearer()).body,
              R"({"protocol":1,"servers":[{"address":null,"copies_world":true,"engine":"vanilla","id":"local",)"
              R"("joinable":false,"let_friends_join":false,"name":"Test server","version":"1.21.4"}]})");
    EXPECT_EQ(catalogue("bearer " + bridge_token()).status, 401);

    // Cut to three bytes, the configuration can no longer be read, and the catalogue then answers
    // as if there were no server.
    std::filesystem::resize_file(server_dir() / "ruvo-server.json", 3);
    EXPECT_EQ(catalogue(bearer()).body, R"({"protocol":1,"servers":[]})") << "an unreadable configuration";
}

}  // namespace
}  // namespace ruvo::hosting::testing

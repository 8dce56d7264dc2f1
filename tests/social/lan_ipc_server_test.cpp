// The receiver itself on a real loopback socket: who may ask, the request log with the mod's
// last contact, the route table's methods, body limits and the fallback, the start-up texts.

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "social/lan_ipc_fixture.hpp"
#include "social/ruvoui_contact.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::social {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Each row is one request to /friends with its own headers. A refused one must leave no trace at
// all, neither in the log nor as a contact of the mod.
TEST_F(LanIpcTest, OnlyTheLoopbackHostWithOurPortAndNoBrowserMarksGetThrough) {
    start();
    const std::string p = std::to_string(port);
    const struct {
        std::string headers;  // everything but the request line
        int status;
    } cases[] = {
        {"Host: 127.0.0.1:" + p + "\r\n", 200},
        {"Host: LOCALHOST:" + p + "\r\n", 200},
        {"Host: localhost:" + p + "\r\nHost: evil.example\r\n", 200},  // the first Host decides
        {"Host: evil.example\r\nHost: localhost:" + p + "\r\n", 403},
        {"Host: localhost.:" + p + "\r\n", 403},
        {"Host: localhost:" + p + ".\r\n", 403},
        {"Host: 127.0.0.1\r\n", 403},
        {"Host: [::1]:" + p + "\r\n", 403},
        {"Host: localhost:0" + p + "\r\n", 403},
        {"", 403},
        {"Host: localhost:" + p + "\xC3\xA9\r\n", 403},
        {"Host: 127.0.0.1:" + p + "\r\nOrigin: null\r\n", 403},
        {"Host: 127.0.0.1:" + p + "\r\nOrigin:\r\n", 403},
        {"Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: cross-site\r\n", 403},
        {"Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: same-origin\r\n", 403},
        {"Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: none\r\n", 200},
        {"Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        // Set back for each row, so a contact from the row before cannot be taken for this one's.
        RUVOUI_LAST_SEEN_MS = 0;
        ::testing::internal::CaptureStdout();
        // The last line break closes the header block; the rows end each header themselves, and
        // the empty row sends no header.
        const auto answer = ask("GET /friends HTTP/1.1\r\n" + c.headers + "\r\n");
        const auto printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(answer.body, "Forbidden");
            EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8");
            EXPECT_EQ(RUVOUI_LAST_SEEN_MS.load(), 0u);
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_NE(RUVOUI_LAST_SEEN_MS.load(), 0u);
        }
    }
    // The Discord redirect arrives as the browser's top-level navigation.
    const auto navigation = ask("GET /discord-oauth?code=x HTTP/1.1\r\nHost: 127.0.0.1:" + p +
                                "\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n\r\n");
    // A 400 is the passing result here: the request got past the check that gives 403, and the
    // route itself answered that no link is being made.
    EXPECT_EQ(navigation.status, 400);
    EXPECT_THAT(navigation.body, ::testing::HasSubstr("<p class=\"detail\">No Discord link in progress</p>"));
}

// The log and the contact depend on the path, not on whether the method fits, so a 405 can still
// count as a sign of life from the mod.
TEST_F(LanIpcTest, TheRequestLogAndTheLastContactRunBeforeTheMethodIsMatched) {
    start();
    // GET polls of /friends and /voice/state print nothing, while HEAD or POST on the first is
    // logged. Paths are case-sensitive, so /Friends is unknown and no contact, whereas unknown
    // paths below /voice/ do count as one. The Discord and chat routes are logged without counting
    // as contact, and the query, with the code in it, stays out of the log.
    const struct {
        std::string request;
        int status;
        bool contact;
        std::string out;  // standard output
        bool fallback;
    } cases[] = {
        {get("/friends?since=1"), 200, true, "", false},
        {get("/friends", "", "HEAD"), 200, true, "[LAUNCHER REQ] HEAD /friends (content-type=None)\n", false},
        {get("/Friends"), 404, false, "", true},
        {post("/friends", "{}"), 405, true, "[LAUNCHER REQ] POST /friends (content-type=Some(\"application/json\"))\n", false},
        {get("/lan"), 405, true, "[LAUNCHER REQ] GET /lan (content-type=None)\n", false},
        {get("/voice/x"), 404, true, "", true},
        {get("/voice/state/"), 200, true, "", false},
        {post("/voice/call/", "{}"), 404, true, "", true},
        {get("/discord-oauth?code=secret"), 400, false, "[LAUNCHER REQ] GET /discord-oauth (content-type=None)\n", false},
        {get("/chat/conversations"), 200, false, "[LAUNCHER REQ] GET /chat/conversations (content-type=None)\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, c.request.find('\r')));
        RUVOUI_LAST_SEEN_MS = 0;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The answer to a HEAD has no body, whatever its headers announce, so ask() has to be
        // told.
        const bool head = c.request.starts_with("HEAD");
        const auto answer = ask(c.request, head);
        const auto out = ::testing::internal::GetCapturedStdout();
        const auto err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(RUVOUI_LAST_SEEN_MS.load() != 0, c.contact);
        // A wrong method gets an empty body and an Allow header; the two checks after the loop fix
        // its exact value.
        if (c.status == 405) {
            EXPECT_EQ(answer.body, "");
            EXPECT_FALSE(answer.header("Allow").empty());
        }
        if (c.fallback) {
            // One and the same line is the body, the whole of standard error and the end of
            // standard output. Just the end, since a request line may be printed in front of it.
            const auto line = answer.body;
            EXPECT_THAT(line, StartsWith("[LAUNCHER REQ] Unmatched "));
            EXPECT_THAT(line, HasSubstr(". Expected /lan, /friends, /presence-online, /notifications, /presence, "
                                        "/invite-to-world, /voice/*, /discord-oauth"));
            EXPECT_EQ(err, line + "\n");
            EXPECT_THAT(out, ::testing::EndsWith(line + "\n"));
        } else {
            EXPECT_EQ(out, c.out);
        }
    }
    // GET brings HEAD with it in the list, while a POST route names POST alone.
    EXPECT_EQ(ask(get("/friends", "", "POST")).header("Allow"), "GET,HEAD");
    EXPECT_EQ(ask(get("/lan")).header("Allow"), "POST");
}

// A body that cannot be read still reaches its route, together with the reason, so that the route
// can answer in its own words.
TEST_F(LanIpcTest, BodiesAreReadUpToTheRouteLimitAndTheReasonReachesTheHandler) {
    // The hook runs on the server's side while the test thread waits in ask(), so both take the
    // lock before touching the list.
    std::mutex mutex;
    std::vector<std::pair<core::http_server::BodyRead, std::size_t>> imports;
    start({.world_import_request = [&](const core::http_server::Request& request) {
        std::lock_guard lock(mutex);
        imports.emplace_back(request.body_read, request.body.size());
        return core::http_server::text_response(200, "import seen");
    }});
    const auto padded = [](std::size_t size) {
        // A JSON text of exactly `size` bytes.
        return "\"" + std::string(size - 2, 'a') + "\"";
    };
    // 2,097,152 bytes are 2 MiB and still read: the text fails later, because a string is not the
    // expected record. One byte more and it cannot be buffered. A text/plain body is refused for
    // its type, while a +json type with a charset is accepted as JSON and fails on its shape.
    const struct {
        std::string target;
        std::size_t size;
        std::string type;
        std::string body_prefix;
    } cases[] = {
        {"/lan", 2'097'152, "application/json", "[LAN IPC] /lan JSON parse error: Failed to deserialize"},
        {"/lan", 2'097'153, "application/json", "[LAN IPC] /lan JSON parse error: Failed to buffer the request body"},
        {"/lan", 2, "text/plain", "[LAN IPC] /lan JSON parse error: Expected request with `Content-Type: application/json`"},
        {"/presence", 2, "application/vnd.ruvo+json; charset=utf-8", "[LAN IPC] /presence JSON parse error: Failed to deserialize"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + std::to_string(c.size));
        ::testing::internal::CaptureStderr();
        const auto answer = ask(post(c.target, padded(c.size), "Content-Type: " + c.type + "\r\n"));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer.status, 400);
        EXPECT_THAT(answer.body, StartsWith(c.body_prefix));
    }
    // This route has a smaller limit of 8192 bytes. At 8193 the hook is still called, but is
    // handed too_large and an empty body instead of a cut-off one.
    EXPECT_EQ(ask(post("/server/world-import", padded(8192))).body, "import seen");
    EXPECT_EQ(ask(post("/server/world-import", padded(8193))).body, "import seen");
    std::lock_guard lock(mutex);
    EXPECT_THAT(imports, ElementsAre(std::pair(core::http_server::BodyRead::complete, std::size_t{8192}),
                                     std::pair(core::http_server::BodyRead::too_large, std::size_t{0})));
}

TEST_F(LanIpcTest, BridgeRoutesWithoutHostingAnswerThatTheBridgeIsNotRunning) {
    // Started without hooks, so the bridge routes exist but have nothing behind them: 503, not the
    // 404 of an unknown path.
    start();
    for (const auto& request : {get("/server/local"), post("/server/world-import", "{}")}) {
        const auto answer = ask(request);
        EXPECT_EQ(answer.status, 503);
        EXPECT_EQ(answer.body, "The local server bridge is not running.");
    }
}

TEST_F(LanIpcTest, ThePortInUseGivesTheTwoEventsAndNoServer) {
    // Port 0 lets the system choose a free port. The holder stays alive to the end of the test and
    // so keeps that port taken.
    auto holder = core::http_server::Server::bind("127.0.0.1", 0);
    ASSERT_TRUE(holder);
    const auto taken = (*holder)->local_port();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A failed bind is reported by a null result and two events, with nothing printed on either
    // stream.
    auto refused = run_lan_ipc_server(app, taken, {});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(refused, nullptr);
    const auto logs = payloads("lan-ipc:log");
    ASSERT_EQ(logs.size(), 2u);
    // Just the beginning is compared, as the system's error text may be followed by more. The
    // first quote belongs to the payload, which is a JSON string.
    EXPECT_THAT(logs[0], StartsWith("\"[LAN IPC] FEHLER: 127.0.0.1:" + std::to_string(taken) +
                                    " konnte nicht gebunden werden: Address already in use"));
    EXPECT_EQ(logs[1], "\"[LAN IPC] Launcher ist NICHT empfangsbereit für RuvoUI.\"");
}

TEST_F(LanIpcTest, TheReadyAnnouncementComesAfterTheServerAlreadyAnswers) {
    start();
    // Asked right after start(), without waiting for any announcement: the socket must already
    // answer by then.
    EXPECT_EQ(ask(get("/discord-status")).body, R"({"ok":true})");
    // The three lines may arrive after start() has returned, so the test waits for them before it
    // compares.
    ASSERT_TRUE(test::wait_until([&] { return payloads("lan-ipc:log").size() >= 3; }));
    const auto p = std::to_string(port);
    // Exactly these three, in this order; the request above adds no line to this channel.
    EXPECT_THAT(payloads("lan-ipc:log"),
                ElementsAre("\"[LAN IPC] Empfangsbereit auf http://127.0.0.1:" + p +
                                " (GET /friends, /presence-online, /notifications, /diagnose-status; POST /lan, "
                                "/invite-to-world, /accept-world-invite, /reject-world-invite, /send-request, "
                                "/accept-request, /block-user, /unblock-user, /remove-friend)\"",
                            "\"[LAN IPC] Bound socket local_addr=127.0.0.1:" + p + "\"",
                            "\"[LAN IPC] Warte auf POST von RuvoUI/Fabric…\""));
}

TEST_F(LanIpcTest, AConnectionFromAnotherUserIsRefused) {
    // Switching to another user with runuser takes root, so the test is skipped otherwise.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run curl as another user";
    start();
    const auto url = "http://127.0.0.1:" + std::to_string(port) + "/notifications";
    // The same request is made twice and differs just in the user who runs curl, so the 403 can
    // come from nothing but the owner of the connection. The first run also shows that the address
    // and the route work.
    const auto own = test::run_tool({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", url});
    const auto other =
        test::run_tool({"runuser", "-u", "nobody", "--", "curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", url});
    EXPECT_EQ(own.output, "200");
    EXPECT_EQ(other.output, "403");
}

}  // namespace
}  // namespace ruvo::social

// Linking a Discord account from Settings in headless Chromium (frontend/e2e/discord_link.mjs)
// against the real core on the headless shell, with the receiver on a free port and a loopback
// fake of Discord reached through the endpoints record: its authorize page sends the tab back to
// the receiver, its token endpoint checks the PKCE verifier, its user endpoint names the player.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/startup/running_launcher.hpp"
#include "core/http_server.hpp"
#include "core/text/percent.hpp"
#include "support/fake_http_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_discord_detail {

namespace fs = std::filesystem;

// The launcher gets this id through DISCORD_APPLICATION_ID and the fake's authorize and token
// routes compare against it, so both sides must use this one constant.
constexpr const char* discord_client_id = "1234567890123456789";
constexpr const char* issued_code = "fake-code-1";
constexpr const char* issued_token = "fake-access";

// Gives the first value under the key, or an empty string when the key is absent. An absent field
// and an empty one therefore look the same to callers, which is what the client_secret check in
// the test relies on.
std::string query_value(std::string_view query, std::string_view key) {
    for (const auto& [k, v] : core::http_server::parse_form_query(query))
        if (k == key) return v;
    return {};
}

// Works out the S256 challenge with openssl, independently of the launcher's own code. The
// verifier arrives as the shell's $0, so no character in it is read as script. SHA-256 gives 32
// bytes, which base64url writes as 44 characters ending in one '='; tr drops that padding and any
// newline, leaving the 43 that PKCE compares.
std::string challenge_by_openssl(const std::string& verifier) {
    return run_tool_ok({"sh", "-c", "printf %s \"$0\" | openssl dgst -sha256 -binary | basenc --base64url | tr -d '=\\n'",
                        verifier});
}

// A script may read an answer from another origin only when this header allows it. The refusals
// pass through here too, so the caller sees their status instead of a bare network error.
FakeResponse cors(FakeResponse answer) {
    answer.headers.set("Access-Control-Allow-Origin", "*");
    return answer;
}

// Discord as the link meets it. Holds what the authorize page was asked with, so the token
// endpoint can hold the verifier against the challenge.
struct FakeDiscord {
    FakeHttpServer server;
    // Guards challenge and token_bodies, which the route handlers write while the test body may
    // read them.
    std::mutex mutex;
    std::string challenge;
    // Filled before the request is judged, so a refused exchange counts as well.
    std::vector<std::string> token_bodies;

    FakeDiscord() {
        server.route("GET", "/oauth2/authorize", [this](const RecordedRequest& request) {
            // Without a '?' find gives npos, and npos + 1 wraps to 0, so the whole target is then
            // parsed as the query.
            const auto query = request.target.substr(request.target.find('?') + 1);
            {
                std::lock_guard lock(mutex);
                challenge = query_value(query, "code_challenge");
            }
            if (query_value(query, "client_id") != discord_client_id) return FakeResponse{.status = 400};
            // The state is encoded again on its way back, so that a character such as '&' in it
            // cannot split the receiver's query.
            return FakeResponse::redirect(fmt::format("{}?code={}&state={}", query_value(query, "redirect_uri"), issued_code,
                                                      core::form_encode(query_value(query, "state"))));
        });
        server.route("POST", "/api/oauth2/token", [this](const RecordedRequest& request) {
            // The challenge is copied out under the lock and used after it, so the mutex is not
            // held while openssl runs.
            std::string expected;
            {
                std::lock_guard lock(mutex);
                token_bodies.push_back(request.body);
                expected = challenge;
            }
            // The plain comparisons come first and && stops at the first mismatch, so the openssl
            // process starts only for a request that is otherwise right.
            const bool good = query_value(request.body, "grant_type") == "authorization_code" &&
                              query_value(request.body, "client_id") == discord_client_id &&
                              query_value(request.body, "code") == issued_code &&
                              challenge_by_openssl(query_value(request.body, "code_verifier")) == expected;
            if (!good) return cors({.status = 400, .body = R"({"error":"invalid_grant"})"});
            return cors({.headers = {{"Content-Type", "application/json"}},
                         .body = fmt::format(R"({{"access_token":"{}","token_type":"Bearer","expires_in":604800,)"
                                             R"("refresh_token":"fake-refresh","scope":"identify"}})",
                                             issued_token)});
        });
        // A cross-origin GET that carries Authorization makes the browser ask with OPTIONS first.
        // Unless this answer allows that header, the GET below is never sent.
        server.route("OPTIONS", "/api/users/@me", [](const RecordedRequest&) {
            auto answer = cors({.status = 204});
            answer.headers.set("Access-Control-Allow-Headers", "Authorization");
            answer.headers.set("Access-Control-Allow-Methods", "GET");
            return answer;
        });
        server.route("GET", "/api/users/@me", [](const RecordedRequest& request) {
            // A missing header compares unequal as well, so a request without a token gets the
            // same 401 as one with a wrong token.
            if (request.headers.get("Authorization") != fmt::format("Bearer {}", issued_token)) return cors({.status = 401});
            return cors({.headers = {{"Content-Type", "application/json"}},
                         .body = R"({"id":"80351110224678912","username":"Nelly","global_name":"Nelly N."})"});
        });
    }
};

TEST(FrontendDiscord, AnAccountIsLinkedThroughTheBrowserAndUnlinked) {
    LauncherHome home;
    FakeDiscord discord;
    // Closing comes first and the Discord origin is set after it; the other way round the closing
    // would undo it.
    ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        close_every_endpoint(record);
        record.discord = discord.server.origin();
    }};
    // The port is chosen before the launcher starts because the redirect address, which must name
    // the same port, is also handed over through the environment.
    const auto ipc_port = free_loopback_port();
    const auto redirect = fmt::format("http://127.0.0.1:{}/discord-oauth", ipc_port);
    // The desktop's opener, so no real browser starts; it notes what it was handed.
    TempDir bin;
    const fs::path opened = bin / "opened.txt";
    {
        // The inner scope closes the stream before the launcher can run the script: the text is
        // flushed by then, and Linux refuses to execute a file still open for writing.
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    }
    // A file made by ofstream has no execute permission, and a PATH search passes over it without
    // one.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The folder goes in front so that its xdg-open is found before the system's; the rest stays
    // because node, sh and openssl are looked up there too.
    const std::string path = bin.path().string() + ":" + std::getenv("PATH");
    ScopedEnvSet env{{"RUVO_IPC_PORT", std::to_string(ipc_port).c_str()},
                     {"DISCORD_APPLICATION_ID", discord_client_id},
                     {"DISCORD_OAUTH_REDIRECT", redirect.c_str()},
                     {"DISCORD_OAUTH_SCOPES", nullptr},
                     {"PATH", path.c_str()},
                     {"RUVO_E2E_DISCORD_ORIGIN", discord.server.origin().c_str()},
                     {"RUVO_E2E_DIST", RUVO_FRONTEND_DIST}};

    // Declared before the launcher, so that both outlive the listener that refers to them.
    std::mutex announced_mutex;
    std::vector<std::string> announced;
    RunningLauncher launcher({"ruvo"}, [&](shell::App& app) {
        app.listen("discord-link-started", [&](const std::string& payload) {
            std::lock_guard lock(announced_mutex);
            announced.push_back(payload);
        });
    });
    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "discord_link.mjs").string(), launcher.address(),
                               (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // The browser was handed the very address the page showed and the tab opened.
    const auto handed = TempDir::read(opened);
    EXPECT_TRUE(handed.starts_with(discord.server.origin() + "/oauth2/authorize?")) << handed;
    {
        std::lock_guard lock(announced_mutex);
        ASSERT_EQ(announced.size(), 1U);
        // The payload is a JSON string, so it carries quotes, while the opener's printf ended the
        // address with a newline. The last character is cut and quotes are put round the rest
        // before comparing.
        EXPECT_EQ(announced[0], "\"" + handed.substr(0, handed.size() - 1) + "\"");
    }
    {
        std::lock_guard lock(discord.mutex);
        ASSERT_EQ(discord.token_bodies.size(), 1U);
        // A PKCE client proves itself by the verifier, so no secret may be sent; an empty result
        // means absent or blank.
        EXPECT_EQ(query_value(discord.token_bodies[0], "client_secret"), "");
        EXPECT_EQ(query_value(discord.token_bodies[0], "redirect_uri"), redirect);
    }
    const auto data = launcher.app().app_data_dir();
    ASSERT_TRUE(data);
    EXPECT_FALSE(fs::exists(*data / "discord.json")) << "unlinked at the end";
}

}  // namespace frontend_discord_detail
}  // namespace ruvo::test

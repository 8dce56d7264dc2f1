// The sign-in commands through ruvo-call: the real dispatcher in a child process, against the
// fake sign-in services named in an RUVO_ENDPOINTS file.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

// One key for both uses: the answer is set under it, and the journal is later asked for the
// requests that came in on it.
constexpr test::FakeRoute sign_in_call_refresh_route{test::fake_hosts::minecraft_services, "POST",
                                                     "/authentication/refresh"};

using SignInCallOutcome = call_child::RuvoCallOutcome;

class RuvoCallSignIn : public test::TempDirTest {
protected:
    // The child's configuration folder is moved under the test's own, away from the user's.
    // Standard error has to stay empty in each call, refusals included, since their text goes to
    // standard output.
    SignInCallOutcome call(std::vector<std::string> args) {
        auto outcome = call_child::run_ruvo_call(temp.path(), std::move(args),
                                              {{"XDG_CONFIG_HOME", (temp / "config").string()},
                                               {"RUVO_ENDPOINTS", endpoints_file().string()}});
        EXPECT_EQ(outcome.err, "");
        return outcome;
    }

    // The fake's addresses, host map and CA as the child reads them.
    std::filesystem::path endpoints_file() {
        const auto file = temp / "endpoints.json";
        // Written at the first call and reused by later ones; the fake lives as long as the
        // fixture, so its addresses stay good.
        if (!std::filesystem::exists(file)) {
            core::http::Endpoints record;
            services.apply_to(record);
            const nlohmann::json text{{"microsoft_login", record.microsoft_login},
                                      {"xbox_user_auth", record.xbox_user_auth},
                                      {"xsts_auth", record.xsts_auth},
                                      {"minecraft_services", record.minecraft_services},
                                      {"extra_ca_file", record.extra_ca_file.string()},
                                      {"host_map", record.host_map}};
            temp.write("endpoints.json", text.dump());
        }
        return file;
    }

    test::FakeMinecraftServices services;
};

TEST_F(RuvoCallSignIn, DevTestMinecraftRefreshShowsTheAnswerWithTokensHidden) {
    services.route(sign_in_call_refresh_route, [](const test::RecordedRequest&) {
        return test::FakeResponse{.status = 200,
                                  .body = R"({"username":"u","token_type":"Bearer","refresh_token":"new-r",)"
                                          R"("expires_in":86400,"access_token":"new-a"})"};
    });
    // The account holds three tokens with different texts, so the request body below can show
    // which of them were sent: mc-a and mc-r, not msa.
    temp.write("RUVO/accounts.json", R"({"active_account_id":"a","accounts":[{"id":"a","username":"A",)"
                                     R"("msa_refresh_token":"msa","mc_access_token":"mc-a","mc_refresh_token":"mc-r",)"
                                     R"("expires_at":1700000000}]})");
    const auto answered = call({"dev_test_minecraft_refresh"});
    EXPECT_EQ(answered.code, 0);
    // The answer is a JSON string that itself holds JSON, hence the escaped quotes. Its keys come
    // out sorted, although the fake sent username first, and token_type is hidden along with the
    // two tokens while expires_in and username stay readable.
    EXPECT_EQ(answered.out, R"("HTTP 200 OK: {\"access_token\":\"<hidden>\",\"expires_in\":86400,)"
                            R"(\"refresh_token\":\"<hidden>\",\"token_type\":\"<hidden>\",\"username\":\"u\"}")"
                            "\n");
    const auto sent = services.journal(sign_in_call_refresh_route);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.body, R"({"accessToken":"mc-a","refreshToken":"mc-r"})");
}

TEST_F(RuvoCallSignIn, DevTestMinecraftRefreshWithoutAnAccountIsNotSignedIn) {
    const auto answered = call({"dev_test_minecraft_refresh"});
    EXPECT_EQ(answered.code, 1);
    EXPECT_EQ(answered.out, "Not signed in\n");
    // No accounts file was written, and the empty journal shows that the command gave up before
    // asking a service.
    EXPECT_TRUE(services.journal().empty());
}

TEST_F(RuvoCallSignIn, PollResumeAndCancelWithoutASignIn) {
    struct Row {
        const char* command;
        std::string out;
    };
    // Poll and resume report their error inside the answer, with exit code 0, so a caller has to
    // look at status and not at the code. Cancelling when there is no sign-in is no error and
    // answers null.
    const Row rows[] = {
        {"poll_microsoft_login",
         R"({"status":"error","message":"No login session in progress. Start sign-in again.","resumable":false})"},
        {"resume_microsoft_login",
         R"({"status":"error","message":"No sign-in to continue. Start sign-in again.","resumable":false})"},
        {"cancel_microsoft_login", "null"},
    };
    for (const auto& row : rows) {
        const auto answered = call({row.command});
        EXPECT_EQ(answered.code, 0) << row.command;
        EXPECT_EQ(answered.out, row.out + "\n") << row.command;
    }
    EXPECT_TRUE(services.journal().empty());
}

}  // namespace
}  // namespace ruvo::tools

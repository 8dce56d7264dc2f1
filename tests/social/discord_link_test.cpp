// The account link end to end in one process: start_discord_link builds the authorize URL, the
// browser's redirect reaches the real receiver on a free port, and the front end hears the code.

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/text/percent.hpp"
#include "social/discord_link.hpp"
#include "social/lan_ipc_fixture.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::social {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using Json = nlohmann::ordered_json;
using Query = std::vector<std::pair<std::string, std::string>>;

// The tests play the browser's part: they call start_discord_link, read the state back out of the
// returned URL and send the redirect as a raw HTTP request to the receiver LanIpcTest runs. What
// ties the two halves together is DISCORD_PENDING_LINK, one value for the whole process, so the
// fixture empties it before and after each test. The recording app handle keeps the events and
// opened URLs, which lets a test compare the page the browser gets with what the front end hears.
// The last test needs no receiver and calls the handler directly.
constexpr const char* client_id = "1234567890123456789";

// The members of a URL's query in order, values still encoded.
Query query_members(const std::string& url) {
    Query out;
    // A URL without '?' is taken whole as the query, because npos + 1 wraps to 0.
    const auto query = url.substr(url.find('?') + 1);
    std::size_t at = 0;
    // The end is clamped to the size, so the last piece moves `at` one past it and ends the loop.
    // For "a=1&b=2", size 7, `at` goes 0, 4, 8. With <= an empty query or a trailing '&' still
    // yields an empty member, which the order check would show.
    while (at <= query.size()) {
        const auto end = std::min(query.find('&', at), query.size());
        const auto piece = query.substr(at, end - at);
        // A piece without '=' comes out with its whole text as both key and value, again through
        // npos + 1 being 0.
        const auto eq = piece.find('=');
        out.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
        at = end + 1;
    }
    return out;
}

std::string query_member(const Query& query, std::string_view key) {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    // A text no encoded value can equal, since '<' would be escaped; a missing member thus reads
    // differently from an empty one in a failed comparison.
    return "<absent>";
}

// What the RFC's own tool chain makes of a verifier: the challenge Discord will check.
std::string challenge_by_openssl(const std::string& verifier) {
    // printf adds no newline, which would change the hash. The 32 digest bytes become 44 base64url
    // characters ending in one '='; tr drops that and the newline, leaving the 43 the URL carries.
    // The verifier sits in single quotes, so it must not contain one.
    const auto command = "printf %s '" + verifier + "' | openssl dgst -sha256 -binary | basenc --base64url | tr -d '=\\n'";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty result cannot match a challenge, so a pipe that fails to open fails the test.
    if (pipe == nullptr) return out;
    std::array<char, 256> buffer{};
    while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

class DiscordLink : public LanIpcTest {
protected:
    void SetUp() override {
        // Has to come first: it picks the port that the redirect setting names, and starts the
        // receiver there.
        start();
        redirect = "http://127.0.0.1:" + std::to_string(port) + "/discord-oauth";
        // Null leaves the scopes unset, so a value from the developer's own shell cannot change
        // the expected default.
        discord_env = std::make_unique<test::ScopedEnvSet>(test::ScopedEnvSet{
            {"DISCORD_APPLICATION_ID", client_id}, {"DISCORD_OAUTH_REDIRECT", redirect.c_str()},
            {"DISCORD_OAUTH_SCOPES", nullptr}});
        (void)DISCORD_PENDING_LINK().with([](auto& pending) { pending.reset(); });
    }
    // The pending link is the process's: a later test of the receiver expects none.
    void TearDown() override {
        (void)DISCORD_PENDING_LINK().with([](auto& pending) { pending.reset(); });
        // The base stops the receiver and waits for its ready announcement, which still speaks to
        // `app`; leaving this call out would let the handle go too early.
        LanIpcTest::TearDown();
    }

    std::string start_link() {
        auto url = start_discord_link(app);
        // The error is read only when the expectation fails. The test then carries on with an
        // empty URL, so later checks fail as well.
        EXPECT_TRUE(url) << url.error();
        return url.value_or("");
    }
    // The value is still encoded, but a state uses only letters, digits, '-' and '_', so it can go
    // back into a redirect query unchanged.
    std::string state_of(const std::string& url) { return query_member(query_members(url), "state"); }
    // The query goes into the request line as it is, so callers must percent-encode it themselves.
    test::RawAnswer redirect_with(std::string_view query) { return ask(get("/discord-oauth?" + std::string(query))); }
    std::vector<std::string> errors() const { return payloads("discord-oauth-error"); }
    bool link_pending() { return DISCORD_PENDING_LINK().copy_or(std::nullopt).has_value(); }

    std::string redirect;
    // Built from a pointer into `redirect`, and declared after it so that it is destroyed first.
    std::unique_ptr<test::ScopedEnvSet> discord_env;
    test::ScopedEndpoints endpoints{[](auto& record) { record.discord = "https://discord.test"; }};
};

TEST_F(DiscordLink, TheAuthorizeUrlCarriesSevenMembersInOrderAndIsAnnouncedAndOpened) {
    const auto url = start_link();
    ASSERT_TRUE(url.starts_with("https://discord.test/oauth2/authorize?")) << url;
    const auto query = query_members(url);
    std::vector<std::string> keys;
    for (const auto& [key, value] : query) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                  "code_challenge_method", "state"));
    EXPECT_EQ(query_member(query, "client_id"), client_id);
    EXPECT_EQ(query_member(query, "redirect_uri"), "http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) + "%2Fdiscord-oauth");
    EXPECT_EQ(query_member(query, "response_type"), "code");
    EXPECT_EQ(query_member(query, "scope"), "identify");
    // A SHA-256 digest has 256 bits; at 6 bits a character that takes 43 characters without
    // padding.
    EXPECT_THAT(query_member(query, "code_challenge"), MatchesRegex("[A-Za-z0-9_-]{43}"));
    EXPECT_EQ(query_member(query, "code_challenge_method"), "S256");
    EXPECT_THAT(query_member(query, "state"), MatchesRegex("[A-Za-z0-9_-]{22}"));

    // Event payloads are JSON text, so the URL is expected with its quotes.
    EXPECT_THAT(payloads("discord-link-started"), ElementsAre(Json(url).dump()));
    EXPECT_THAT(app.opened_urls(), ElementsAre(url));
    // Stays last, because this second start adds another event and another opened URL.
    EXPECT_NE(state_of(start_link()), state_of(url)) << "every start draws a fresh state";
}

TEST_F(DiscordLink, ScopesAreTheSettingsWordsJoinedByOneSpace) {
    // Blank settings count as unset, and runs of whitespace, Unicode spaces included, separate
    // words. The single space that joins them is encoded as %20, not '+'.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {nullptr, "identify"},
        {"", "identify"},
        {"   \t ", "identify"},
        {"  identify   guilds ", "identify%20guilds"},
        {"identify\xe3\x80\x80guilds.join", "identify%20guilds.join"},  // an ideographic space
    };
    for (const auto& [setting, expected] : cases) {
        test::ScopedEnv scopes("DISCORD_OAUTH_SCOPES", setting);
        EXPECT_EQ(query_member(query_members(start_link()), "scope"), expected) << (setting ? setting : "unset");
    }
}

TEST_F(DiscordLink, TheRedirectSettingIsTrimmedAndTheDefaultKeepsTheRegisteredPort) {
    // The receiver listens on the fixture's free port, yet the default names 17474: it does not
    // follow RUVO_IPC_PORT. In the last case only the outer spaces go; the inner '?', '=' and '&'
    // are escaped so they cannot split the authorize URL's own query.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {nullptr, "http%3A%2F%2F127.0.0.1%3A17474%2Fdiscord-oauth"},
        {"  ", "http%3A%2F%2F127.0.0.1%3A17474%2Fdiscord-oauth"},
        {" http://localhost:9/cb?x=a b&y ", "http%3A%2F%2Flocalhost%3A9%2Fcb%3Fx%3Da%20b%26y"},
    };
    for (const auto& [setting, expected] : cases) {
        test::ScopedEnv given("DISCORD_OAUTH_REDIRECT", setting);
        EXPECT_EQ(query_member(query_members(start_link()), "redirect_uri"), expected) << (setting ? setting : "unset");
    }
}

TEST_F(DiscordLink, WithoutAnApplicationIdNothingStartsAndNothingOpens) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile.
    for (const char* id : {static_cast<const char*>(nullptr), "", "  \n"}) {
        test::ScopedEnv unset("DISCORD_APPLICATION_ID", id);
        const auto url = start_discord_link(app);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error(), "Discord is not configured: set DISCORD_APPLICATION_ID.");
    }
    EXPECT_THAT(app.events(), IsEmpty());
    EXPECT_THAT(app.opened_urls(), IsEmpty());
    EXPECT_FALSE(link_pending());
}

TEST_F(DiscordLink, ARedirectWithTheCodeHandsTheVerifierThatHashesToTheUrlsChallenge) {
    const auto url = start_link();
    const auto state = state_of(url);
    const auto answer = redirect_with("code=abc123&state=" + state);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_THAT(answer.body, HasSubstr("<title>Discord authorized</title>"));
    EXPECT_THAT(answer.body, HasSubstr("<body class=\"ok\">"));
    EXPECT_THAT(answer.body, HasSubstr("Return to RUVO to finish linking."));

    const auto sent = payloads("discord-oauth-code");
    ASSERT_EQ(sent.size(), 1U);
    const auto code = Json::parse(sent[0]);
    // ordered_json keeps the order in which members were written, so this checks the payload's
    // layout and not a sorted copy.
    std::vector<std::string> keys;
    for (const auto& [key, value] : code.items()) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("code", "state", "redirect_uri", "code_verifier"));
    EXPECT_EQ(code["code"], "abc123");
    EXPECT_EQ(code["state"], state);
    EXPECT_EQ(code["redirect_uri"], redirect);
    const auto verifier = code["code_verifier"].get<std::string>();
    EXPECT_THAT(verifier, MatchesRegex("[A-Za-z0-9_-]{64}"));
    // The verifier is absent from the URL, which shows only its hash; the front end gets it first
    // with the code.
    EXPECT_EQ(challenge_by_openssl(verifier), query_member(query_members(url), "code_challenge"));
    EXPECT_THAT(errors(), IsEmpty());

    // The first redirect used up the link, so the same state now finds nothing pending and no
    // second code is sent.
    const auto replay = redirect_with("code=abc123&state=" + state);
    EXPECT_EQ(replay.status, 400);
    EXPECT_THAT(replay.body, HasSubstr("<title>Discord link failed</title>"));
    EXPECT_THAT(errors(), ElementsAre(R"("No Discord link in progress")"));
    EXPECT_EQ(payloads("discord-oauth-code").size(), 1U);
}

TEST_F(DiscordLink, OnlyTheNewestStartCanCompleteAndOnlyOnce) {
    const auto first = state_of(start_link());
    // The second start replaces the pending link, which makes the first tab's state stale.
    const auto second = state_of(start_link());

    const auto stale = redirect_with("code=c1&state=" + first);
    EXPECT_EQ(stale.status, 400);
    EXPECT_THAT(stale.body, HasSubstr("<p class=\"detail\">Discord OAuth state mismatch</p>"));
    EXPECT_TRUE(link_pending()) << "a wrong state leaves the link in progress";

    EXPECT_EQ(redirect_with("code=c2&state=" + second).status, 200);
    EXPECT_EQ(redirect_with("code=c2&state=" + second).status, 400);
    EXPECT_THAT(errors(), ElementsAre(R"("Discord OAuth state mismatch")", R"("No Discord link in progress")"));
    ASSERT_EQ(payloads("discord-oauth-code").size(), 1U);
    EXPECT_EQ(Json::parse(payloads("discord-oauth-code")[0])["code"], "c2");
}

TEST_F(DiscordLink, AnErrorCountsOnlyFromTheTabOfTheLinkInProgress) {
    const auto state = state_of(start_link());

    struct Case {
        std::string query;
        std::string event;
        std::string title;
    };
    // The first case has no state at all, and its decoded text "<b>your bank</b>" must not reach
    // the page. The last has the right state and carries both an error and a code: the error wins.
    const std::vector<Case> cases = {
        {"error=%3Cb%3Eyour+bank%3C%2Fb%3E", R"("Discord OAuth state mismatch")", "Discord link failed"},
        {"error=access_denied&state=wrong", R"("Discord OAuth state mismatch")", "Discord link failed"},
        {"error=access_denied&code=x&state=" + state, R"("access_denied")", "Discord authorization failed"},
    };
    for (const auto& c : cases) {
        // Each case expects exactly one error event, so those of the case before must go.
        app.clear_events();
        const auto answer = redirect_with(c.query);
        EXPECT_EQ(answer.status, 400) << c.query;
        EXPECT_THAT(answer.body, HasSubstr("<title>" + c.title + "</title>")) << c.query;
        EXPECT_THAT(answer.body, Not(HasSubstr("bank"))) << c.query;
        EXPECT_THAT(errors(), ElementsAre(c.event)) << c.query;
        EXPECT_THAT(payloads("discord-oauth-code"), IsEmpty()) << c.query;
        EXPECT_TRUE(link_pending()) << c.query;
    }
    // The refusal left the link, so the user can still try again in that tab.
    EXPECT_EQ(redirect_with("code=late&state=" + state).status, 200);

    app.clear_events();
    // The success above consumed the link, so even the right state no longer makes this error
    // count.
    EXPECT_EQ(redirect_with("error=access_denied&state=" + state).status, 400);
    EXPECT_THAT(errors(), ElementsAre(R"("No Discord link in progress")"));
}

TEST_F(DiscordLink, ACodeIsTrimmedAndABlankOneIsMissingWithoutAnEvent) {
    const auto state = state_of(start_link());
    // The missing code is reported before the state is looked at, so "state=x" gives no mismatch.
    // "%20%09+" decodes to space, tab, space and trims to nothing. The path with a trailing slash
    // reaches the same handler.
    for (const auto* query : {"", "state=x", "code=&state=x", "code=%20%09+"}) {
        const auto answer = ask(get(std::string("/discord-oauth/?") + query));
        EXPECT_EQ(answer.status, 400) << query;
        EXPECT_THAT(answer.body, HasSubstr("<p class=\"detail\">The authorization code is missing.</p>")) << query;
    }
    // The start has already recorded events of its own, so only the error event can be ruled out
    // here.
    EXPECT_THAT(app.events(), Not(testing::Contains(testing::Field(&test::RecordedEvent::name, "discord-oauth-error"))));
    EXPECT_TRUE(link_pending());

    EXPECT_EQ(redirect_with("code=%20%20spaced%09code+&state=" + state).status, 200);
    EXPECT_EQ(Json::parse(payloads("discord-oauth-code").at(0))["code"], "spaced\tcode");
}

TEST_F(DiscordLink, ARepeatedKeyIsRefusedBeforeTheHandler) {
    const auto state = state_of(start_link());
    const auto answer = redirect_with("code=a&code=b&state=" + state);
    EXPECT_EQ(answer.status, 400);
    // The answer is plain text, not the HTML page, and the pending link is untouched, so a
    // well-formed redirect still completes it.
    EXPECT_EQ(answer.body, "Failed to deserialize query string: duplicate field `code`");
    EXPECT_TRUE(link_pending());
    EXPECT_EQ(redirect_with("code=a&state=" + state + "&extra=1").status, 200) << "other keys are ignored";
}

TEST_F(DiscordLink, ARefusingBrowserIsPrintedAndTheUrlStillAnswered) {
    app.refuse_urls("no desktop here");
    ::testing::internal::CaptureStderr();
    const auto url = start_discord_link(app);
    const auto printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(url);
    EXPECT_EQ(printed, "[Discord] Failed to open authorize URL: no desktop here\n");
    EXPECT_THAT(payloads("discord-link-started"), ElementsAre(Json(*url).dump()));
    EXPECT_EQ(redirect_with("code=c&state=" + state_of(*url)).status, 200);
}

TEST_F(DiscordLink, AFrontEndThatCannotHearChangesNoAnswer) {
    // The receiver's ready announcement may be refused too; LinkAppHandle counts it before passing
    // it on, so TearDown still finishes.
    app.refuse_events("no window");
    const auto url = start_discord_link(app);
    ASSERT_TRUE(url);
    EXPECT_THAT(app.opened_urls(), ElementsAre(*url));
    EXPECT_EQ(redirect_with("code=c&state=" + state_of(*url)).status, 200);
    // The link is used up although the code event was refused.
    EXPECT_FALSE(link_pending());
}

TEST_F(DiscordLink, TheStatusRouteAnswersOkWithoutLookingAtTheLink) {
    // False must come first, since the start in the second pass leaves a link pending.
    for (bool pending : {false, true}) {
        if (pending) start_link();
        const auto answer = ask(get("/discord-status"));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(Json::parse(answer.body), Json::parse(R"({"ok":true})"));
    }
}

// A holder that failed inside breaks the lock for the rest of the process, so the child of a
// death test breaks it.
TEST(DiscordLinkLock, ABrokenLockFailsTheStartAndTheRedirect) {
    // This style runs the test binary anew for the child instead of only forking, so the child
    // does not depend on threads of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child throws inside the lock, then checks that the start and the redirect both report
    // it, that only the redirect emits an error event and that no URL opens. It exits with 0 only
    // if all of that holds.
    EXPECT_EXIT(
        {
            test::ScopedEnv id("DISCORD_APPLICATION_ID", client_id);
            try {
                (void)DISCORD_PENDING_LINK().with([](auto&) -> int { throw std::runtime_error("inside"); });
            } catch (const std::runtime_error&) {
            }
            test::RecordingAppHandle app;
            const auto started = start_discord_link(app);
            const auto answer = handle_discord_oauth(app, "c", "s", std::nullopt);
            const bool right = !started && started.error() == "poisoned lock: another task failed inside" &&
                               answer.status == 400 &&
                               answer.body.find("<p class=\"detail\">poisoned lock: another task failed inside</p>") !=
                                   std::string::npos &&
                               app.event_names() == std::vector<std::string>{"discord-oauth-error"} &&
                               app.opened_urls().empty();
            std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ruvo::social

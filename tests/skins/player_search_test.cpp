/*
 * Runs search_player against two loopback fakes and checks the serialized result or the exact
 * error text. A search first asks the Mojang fake for the id behind a name, then asks the session
 * fake for that id's profile, whose base64 textures property yields the skin and cape addresses.
 * Each test therefore sets the lookup route and, where the search gets that far, the session route
 * before it calls search(). The request journals of the fakes show where a search stopped.
 */
#include "skins/player_search.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "public_services_fixture.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::skins {
namespace {

using test::FakeResponse;

// Used both as the id in the lookup's answer and in the session route's path; the two must agree
// or the second request misses its route.
constexpr std::string_view player_id = "069a79f444e94726a5befca90e38aaf5";

class PlayerSearch : public test::PublicServicesTest {
protected:
    // The path is the one the request must arrive at, so it holds the trimmed and percent-encoded
    // name, while `name` is the spelling the service answers with.
    void found_as(std::string path, std::string name = "Notch") {
        mojang.route("GET", std::move(path), {.body = nlohmann::json{{"id", player_id}, {"name", name}}.dump()});
    }
    void session_answers(FakeResponse response) {
        session.route("GET", "/session/minecraft/profile/" + std::string(player_id), std::move(response));
    }
    Result<PlayerLookup> search(std::string name) { return test::run_on_runtime(search_player(std::move(name))); }
};

TEST_F(PlayerSearch, AnswersTheServicesSpellingWithHttpsTextures) {
    found_as("/users/profiles/minecraft/notch");
    session_answers({.body = session_profile_with(
                         R"({"textures":{"SKIN":{"url":"http://textures.minecraft.net/texture/s",)"
                         R"("metadata":{"model":"slim"}},"CAPE":{"url":"http://textures.minecraft.net/texture/c"}}})")});

    // The bytes C2 A0 are a no-break space in UTF-8, so trimming has to go beyond ASCII. The hex
    // escape ends at the n; a name starting with a to f would be swallowed by it.
    auto found = search(" \t\xC2\xA0notch\n");

    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(serialize_player_lookup(*found),
              R"({"uuid":"069a79f444e94726a5befca90e38aaf5","username":"Notch",)"
              R"("skin_url":"https://textures.minecraft.net/texture/s","skin_variant":"slim",)"
              R"("cape_url":"https://textures.minecraft.net/texture/c"})");
    ASSERT_EQ(mojang.requests().size(), 1u);
    // The lookup is public, so no account token may go out with it.
    EXPECT_EQ(mojang.requests()[0].headers.get("Authorization"), std::nullopt);
}

TEST_F(PlayerSearch, PlayersWithoutTexturesAreFoundBare) {
    const std::string bare = R"({"uuid":"069a79f444e94726a5befca90e38aaf5","username":"Notch",)"
                             R"("skin_url":null,"skin_variant":"classic","cape_url":null})";
    found_as("/users/profiles/minecraft/Notch");
    // Four ways to have no textures: no content, not found, a property whose name differs in case,
    // and a payload without a textures entry. None of them is an error.
    const FakeResponse answers[] = {
        {.status = 204},
        {.status = 404},
        {.body = R"({"id":"x","properties":[{"name":"Textures","value":"e30="}]})"},
        {.body = session_profile_with(R"({"timestamp":5})")},
    };
    for (const auto& answer : answers) {
        session_answers(answer);
        auto found = search("Notch");
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(serialize_player_lookup(*found), bare) << answer.status << " " << answer.body;
    }
    session_answers({.body = session_profile_with(R"({"textures":{"SKIN":{"url":""},"CAPE":{"url":"c"}}})")});
    EXPECT_EQ(search("Notch").value(), (PlayerLookup{std::string(player_id), "Notch", "", "classic", "c"}));
    session_answers({.body = session_profile_with(R"({"textures":{"CAPE":{"url":"http://c"}}})")});
    EXPECT_EQ(search("Notch").value(), (PlayerLookup{std::string(player_id), "Notch", std::nullopt, "classic", "https://c"}));
}

TEST_F(PlayerSearch, NamesAreSentAsOnePathSegment) {
    // Unencoded, the slash would start another path segment and the question mark a query. The
    // error quotes the name as typed.
    mojang.route("GET", "/users/profiles/minecraft/a%20b%2Fc%3F", {.status = 404});
    EXPECT_EQ(search("a b/c?").error(), "No player named \"a b/c?\" was found.");
    ASSERT_EQ(mojang.requests().size(), 1u);
    EXPECT_EQ(mojang.requests()[0].target, "/users/profiles/minecraft/a%20b%2Fc%3F");
    EXPECT_TRUE(session.requests().empty());
}

TEST_F(PlayerSearch, WordsEveryFailureOfEitherService) {
    const std::string profile_path = "/session/minecraft/profile/" + std::string(player_id);
    struct Case {
        FakeResponse lookup;
        // Empty where the lookup alone must fail the search.
        std::optional<FakeResponse> session;
        std::string error;
    };
    const std::string found = nlohmann::json{{"id", player_id}, {"name", "Notch"}}.dump();
    // A 204 from the lookup is an error, unlike one from the session server, because its empty
    // body holds no id. In the symbol case the JSON escape becomes a real newline, byte 10, after
    // "e3", hence offset 2. Column 22 is the brace that closes the empty SKIN object.
    const Case cases[] = {
        {{.status = 429}, std::nullopt, "Player search failed: 429 Too Many Requests"},
        {{.status = 503}, std::nullopt, "Player search failed: 503 Service Unavailable"},
        {{.status = 599}, std::nullopt, "Player search failed: 599 <unknown status code>"},
        {{.status = 204}, std::nullopt, "error decoding response body"},
        {{.body = R"({"id":"x"})"}, std::nullopt, "error decoding response body"},
        {{.body = found}, FakeResponse{.status = 429}, "Could not load profile: 429 Too Many Requests"},
        {{.body = found}, FakeResponse{.body = "{}"}, "error decoding response body"},
        {{.body = found},
         FakeResponse{.body = R"({"properties":[{"name":"textures","value":"e30"}]})"},
         "Invalid padding"},
        {{.body = found},
         FakeResponse{.body = R"({"properties":[{"name":"textures","value":"e3\n0="}]})"},
         "Invalid symbol 10, offset 2."},
        {{.body = found},
         FakeResponse{.body = session_profile_with(R"({"textures":{"SKIN":{}}})")},
         "Invalid texture data: missing field `url` at line 1 column 22"},
    };
    for (const auto& c : cases) {
        mojang.route("GET", "/users/profiles/minecraft/Notch", c.lookup);
        // The 500 stands in for an unset session answer: a search that wrongly went on would end
        // in a profile error and not in the expected lookup text.
        session.route("GET", profile_path, c.session.value_or(FakeResponse{.status = 500}));
        auto answer = search("Notch");
        ASSERT_FALSE(answer) << c.error;
        EXPECT_EQ(answer.error(), c.error);
    }
}

TEST_F(PlayerSearch, ABlankNameSendsNothing) {
    // The last three bytes are U+2003, an em space, so a name of Unicode blanks counts as empty
    // too.
    EXPECT_EQ(search(" \t\r\n\xE2\x80\x83").error(), empty_player_name_text);
    EXPECT_TRUE(mojang.requests().empty());
}

}  // namespace
}  // namespace ruvo::skins

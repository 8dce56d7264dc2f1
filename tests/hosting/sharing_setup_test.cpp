/*
 * Checks the way of a sharing setup from JSON text to a usable profile and token, and back to the
 * file on disk. The import cases start from a valid profile, change its JSON form and hand it to
 * import_sharing_setup for server "local" and port 25570. The other tests go straight to the
 * helpers that seal and open the credential, write the setup or read its stored owner. Error texts
 * are compared word for word, so rewording a message breaks tests here.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "hosting/sharing/sharing_setup.hpp"
#include "platform/data_protection.hpp"
#include "sharing_fixture.hpp"

namespace ruvo::hosting::testing {
namespace {

using Json = nlohmann::ordered_json;

class SharingSetup : public SharingFixture {
protected:
    Json setup_json(const SharingProfile& profile) { return json::to_json_value(profile); }
    // Folds success into the text "(imported)", so one string comparison per case covers both
    // outcomes. Server id and port stay fixed; a case can vary nothing but the setup itself.
    std::string import_error(const Json& setup) {
        auto imported = import_sharing_setup(setup.dump(), "local", 25570);
        return imported ? "(imported)" : imported.error();
    }
};

TEST_F(SharingSetup, AnImportChecksTheSetupAgainstTheServerInOrder) {
    const Json manual = setup_json(manual_setup());
    const Json managed = setup_json(managed_setup());
    // Takes the setup by value and returns the changed copy, so manual and managed stay valid for
    // the rows that follow.
    auto with = [](Json setup, const char* key, Json value) {
        setup[key] = std::move(value);
        return setup;
    };
    auto without = [](Json setup, const char* key) {
        setup.erase(key);
        return setup;
    };
    struct Case {
        const char* name;
        Json setup;
        std::string expected;
    };
    // The rows follow the checks: readable form first, then version and server, account identity,
    // relay, credential and address. Version 256 already fails as unreadable, while version 3 is
    // read and then refused as belonging to another server. Version 2 on a manual setup passes the
    // version check and stops at the identity, because owner and remote id are absent.
    const Case cases[] = {
        {"a manual setup", manual, "(imported)"},
        {"a managed setup", managed, "(imported)"},
        {"the token in the clear beside it", with(manual, "token", token_1), "Choose a valid RUVO sharing setup file."},
        {"a version above 255", with(manual, "version", 256), "Choose a valid RUVO sharing setup file."},
        {"no host", without(manual, "host"), "Choose a valid RUVO sharing setup file."},
        {"version 3", with(manual, "version", 3), "This sharing setup belongs to a different server."},
        {"another server", with(manual, "server_id", "other"), "This sharing setup belongs to a different server."},
        {"version 2 without owner and remote id", with(manual, "version", 2),
         "The managed sharing setup has an invalid account or server identity."},
        {"version 2 with a 63-digit remote id", with(managed, "remote_id", std::string(63, 'c')),
         "The managed sharing setup has an invalid account or server identity."},
        {"a dashed owner", with(managed, "owner_uuid", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"),
         "The managed sharing setup has an invalid account or server identity."},
        {"another relay", with(manual, "url", "wss://relay.play.ruvohost.example/tunnels"),
         "The sharing setup uses an unexpected relay endpoint."},
        {"a token without its padding", with(manual, "token_protected", manual["token_protected"].get<std::string>() + "="),
         "The protected sharing credential is invalid."},
        {"an empty protected token", with(manual, "token_protected", ""), "Invalid protected sharing credential."},
        {"a host outside the play domain", with(setup_json(manual_setup("friends.example.com")), "version", 1),
         "The sharing setup contains an invalid address or access credential."},
        {"a host in upper case", setup_json(manual_setup("Friends.play.ruvohost.example")),
         "The sharing setup contains an invalid address or access credential."},
    };
    for (const Case& c : cases) {
        // Puts the row's name into a failure message; several rows expect the same text and could
        // not be told apart otherwise.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(import_error(c.setup), c.expected);
    }
}

TEST_F(SharingSetup, TheArrayFormTakesTheSevenValuesInOrder) {
    const auto profile = managed_setup();
    // The values carry no keys here, so their position alone decides the field: version first,
    // remote id last. The leading number also makes the JSON library build an array, since a
    // braced list becomes an object only when its elements are all pairs starting with a string.
    const Json array = {profile.version, profile.server_id, profile.url, profile.host, profile.token_protected,
                        *profile.owner_uuid, *profile.remote_id};
    auto imported = import_sharing_setup(array.dump(), "local", 25570);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->profile, profile);
    // The profile holds the protected form; the config holds the token already opened.
    EXPECT_EQ(imported->config.token, token_1);
    EXPECT_EQ(imported->config.local_port, 25570);
}

TEST_F(SharingSetup, TheSizeLimitIsExactly16384Bytes) {
    std::string setup = setup_json(manual_setup()).dump();
    // Trailing spaces are legal JSON whitespace, so the padding changes the size and nothing else.
    // The unpadded setup must be shorter than 16384 bytes, or the unsigned subtraction wraps
    // around.
    setup.append(16384 - setup.size(), ' ');
    EXPECT_TRUE(import_sharing_setup(setup, "local", 25570));
    // One space more makes 16385 bytes, which is refused for its size although the JSON is still
    // valid.
    setup.push_back(' ');
    EXPECT_EQ(import_sharing_setup(setup, "local", 25570).error(), "The sharing setup file is too large.");
}

TEST_F(SharingSetup, ACredentialOpensOnlyForTheUserWhoProtectedIt) {
    const Json setup = setup_json(manual_setup());
    // The setup has to be built before this line, while the original config folder is in force.
    // Opening the same sealed text under another folder then fails as it would for another user.
    test::ScopedEnv other_user("XDG_CONFIG_HOME", (temp.path() / "other-user").c_str());
    EXPECT_EQ(import_error(setup),
              "This setup can only be opened by the Windows account that created it. Generate a setup for this computer.");
}

TEST_F(SharingSetup, AnOpenedCredentialMustBe64BytesOfText) {
    // The first text is one byte short. The second has the full 64 bytes but ends in 0xff, which
    // cannot occur in UTF-8.
    for (const std::string& plain : {std::string(63, 'a'), std::string(63, 'a') + "\xff"}) {
        // Seals through the platform layer directly, because protect_sharing_credential checks the
        // token itself and refuses a wrong length, as the 65-byte case below shows.
        auto sealed = platform::protect_for_current_user(plain);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(open_sharing_credential(*sealed).error(), "Invalid sharing credential.");
    }
    // The message speaks of the protected credential here, not of its content as in the loop
    // above.
    EXPECT_EQ(open_sharing_credential(std::string(8193, 'x')).error(), "Invalid protected sharing credential.");
    EXPECT_EQ(protect_sharing_credential("local", owner_a, remote_1, std::string(65, 'a'), "u", host_1).error(),
              "The sharing credential is invalid.");
}

TEST_F(SharingSetup, AWrittenSetupHoldsTheKeysInOrderAndTheTokenOnlyProtected) {
    store_setup(manual_setup());
    const std::string text = read_file(setup_file());
    // The ordered JSON type keeps the keys as they stand in the file; the library's default type
    // would sort them and hide a wrong order.
    const Json written = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    // A manual setup has no owner or remote id, and these keys are left out rather than written as
    // null.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "server_id", "url", "host", "token_protected"}));
    EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,")) << text;
    EXPECT_EQ(text.find(token_1), std::string::npos);
}

TEST_F(SharingSetup, TheStoredOwnerIsNoneForAManualOrUnreadableSetup) {
    EXPECT_EQ(stored_setup_owner(*app), std::nullopt);
    store_setup(managed_setup());
    EXPECT_EQ(stored_setup_owner(*app), owner_a);
    store_setup(manual_setup());
    // Storing a manual setup over a managed one must not leave the earlier owner behind.
    EXPECT_EQ(stored_setup_owner(*app), std::nullopt);
    // The temporary stream closes at the end of this statement, so the broken JSON is on disk
    // before the next line reads it.
    std::ofstream(setup_file()) << "{";
    EXPECT_EQ(stored_setup_owner(*app), std::nullopt);
}

TEST(SharingSetupRules, AnUndashedUuidIs32HexDigits) {
    // Upper and lower case digits may be mixed.
    EXPECT_TRUE(is_undashed_uuid("0F1E2D3C4B5A69788796a5b4c3d2e1f0"));
    EXPECT_FALSE(is_undashed_uuid(std::string(31, 'a')));
    EXPECT_FALSE(is_undashed_uuid(std::string(33, 'a')));
    // The length is right at 32, so the letter g alone causes the refusal.
    EXPECT_FALSE(is_undashed_uuid(std::string(31, 'a') + "g"));
}

TEST(SharingSetupRules, TheDefaultRelayEndpointIs40Characters) {
    // Assigning a fresh Endpoints puts the built-in values in place, whatever was configured
    // before.
    test::ScopedEndpoints defaults([](core::http::Endpoints& e) { e = core::http::Endpoints(); });
    EXPECT_EQ(configured_relay_endpoint().size(), 40u);
    EXPECT_TRUE(configured_relay_endpoint().ends_with("/tunnel"));
}

}  // namespace
}  // namespace ruvo::hosting::testing

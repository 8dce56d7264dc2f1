/*
 * Tests the saved identity of a server address and the check, reserve and sync calls that build on
 * it. The identity is a random remote id kept in one file per owner, and the service's answers
 * must name that same id, owner and relay before they become the managed setup. The AddressBook
 * fixture therefore loads the identity first and builds the fake service's answers from it. A
 * handler set with on answers repeatedly, while a reply queued with push is used once and goes
 * first.
 */
#include <gtest/gtest.h>

#include "address_fixture.hpp"
#include "core/text/utf8.hpp"
#include "hosting/sharing/address_book.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
// Expected where an answer has the wrong shape. A well-formed one that belongs to another owner,
// server or relay gives setup_mismatch_text instead.
constexpr std::string_view unavailable = "The address service is unavailable. Try again shortly.";

class AddressIdentity : public SharingFixture {
public:
    // The owner is part of the name, so switching accounts neither reads nor overwrites another
    // account's identity.
    fs::path identity_file(const std::string& owner = owner_a) const {
        return data_dir() / "hosting" / ("identity-" + owner + "-local.json");
    }
    std::string remote_id() {
        auto identity = load_address_identity(*app);
        // The brackets keep an error apart from an id, so one string comparison covers both
        // outcomes.
        return identity ? identity->remote_id : "(" + identity.error() + ")";
    }
};

TEST_F(AddressIdentity, TheFirstCallMakesARandomIdentityThatLaterCallsRead) {
    const std::string made = remote_id();
    EXPECT_TRUE(is_hex_text(made, 64)) << made;
    EXPECT_EQ(made, core::to_lower_ascii(made));
    // The whole file is compared, so the key order, the two-space indent and the missing final
    // line end are fixed as well.
    EXPECT_EQ(read_file(identity_file()), "{\n  \"version\": 1,\n  \"remote_id\": \"" + made + "\"\n}");
    EXPECT_EQ(remote_id(), made);
    sign_in(owner_b);
    EXPECT_NE(remote_id(), made);
    EXPECT_TRUE(fs::exists(identity_file(owner_b)));
}

TEST_F(AddressIdentity, AManagedSetupOfTheSameServerAndOwnerKeepsItsRemoteId) {
    struct Case {
        const char* name;
        std::function<void(SharingProfile&)> change;
        bool kept;
    };
    // Only the first setup may hand its id on. Each of the others differs from it in one field, so
    // each condition is shown to count by itself.
    const Case cases[] = {
        {"the same server and owner", [](SharingProfile&) {}, true},
        {"a version 1 setup", [](SharingProfile& p) { p.version = 1; }, false},
        {"another owner", [](SharingProfile& p) { p.owner_uuid = owner_b; }, false},
        {"another server id", [](SharingProfile& p) { p.server_id = "other"; }, false},
        {"a 63-digit remote id", [](SharingProfile& p) { p.remote_id = std::string(63, 'c'); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An identity file left by the previous round would be read first, and the setup of this
        // round would never matter.
        fs::remove(identity_file());
        auto setup = managed_setup();
        c.change(setup);
        store_setup(setup);
        // The cases that are not kept only show that remote_1 was not taken over; a newly made id
        // satisfies them.
        EXPECT_EQ(remote_id() == remote_1, c.kept);
    }
}

TEST_F(AddressIdentity, ABadIdentityFileIsRefusedAndLeftAsItIs) {
    struct Case {
        std::string content;
        std::string expected;
    };
    // The second id has the right length of 64 but ends in g, which is no hex digit. The last file
    // is too large but otherwise in order, as an extra key is allowed, so its size alone decides.
    const Case cases[] = {
        {R"({"version":2,"remote_id":")" + remote_1 + R"("})", "The saved server address identity is invalid."},
        {R"({"version":1,"remote_id":")" + std::string(63, 'c') + R"(g"})", "The saved server address identity is invalid."},
        {R"({"version":1})", "The saved server address identity is invalid."},
        {R"({"version":1,"remote_id":")" + remote_1 + R"(","note":")" + std::string(1000, 'x') + R"("})",
         "File exceeds its size limit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 40));
        fs::create_directories(identity_file().parent_path());
        std::ofstream(identity_file()) << c.content;
        EXPECT_EQ(remote_id(), "(" + c.expected + ")");
        // Replacing a bad file with a new identity would change the remote id without a word, and
        // answers issued for the earlier id would no longer fit.
        EXPECT_EQ(read_file(identity_file()), c.content);
    }
}

TEST_F(AddressIdentity, AnExtraKeyAndTheArrayFormAreAccepted) {
    fs::create_directories(identity_file().parent_path());
    std::ofstream(identity_file()) << R"({"version":1,"remote_id":")" + remote_1 + R"(","note":"x"})";
    EXPECT_EQ(remote_id(), remote_1);
    // Opening the stream again empties the file, so nothing of the object form remains. The array
    // gives version and id by position, and the id comes back in upper case just as it was saved.
    std::ofstream(identity_file()) << R"([1,")" + std::string(64, 'D') + R"("])";
    EXPECT_EQ(remote_id(), std::string(64, 'D'));
}

TEST_F(AddressIdentity, ItNeedsASignedInAccountAndAnOpenApplication) {
    sign_out();
    EXPECT_EQ(remote_id(), "(Not signed in)");
    sign_in("not-a-profile-id");
    EXPECT_EQ(remote_id(), "(Sign in to your Minecraft account to choose a public address.)");
    // The unusable account is still signed in, so getting this text shows that closing is checked
    // before the account.
    server->closing->store(true);
    EXPECT_EQ(remote_id(), "(RUVO is closing.)");
}

class AddressBook : public AddressFixture {
public:
    AddressBook() {
        // This has to come before any reservation, because the handler below puts `remote` into
        // its answers and another id would be refused. It also creates the identity file that
        // later calls read.
        remote = remote_id_of_identity();
        service.on("reserve", [this](const Json& request) {
            return test::FakeAddressService::ok(provisioned(request["name"].get<std::string>() + ".play.ruvohost.example"));
        });
    }
    std::string remote_id_of_identity() {
        auto identity = load_address_identity(*app);
        // EXPECT and not ASSERT, as ASSERT needs a function returning void. The empty string then
        // lets the constructor finish.
        EXPECT_TRUE(identity) << identity.error();
        return identity ? identity->remote_id : "";
    }
    // Builds the five keys of a valid provisioning for owner_a. Tests change one of them at a time
    // or pass another token.
    Json provisioned(const std::string& host, const std::string& token = token_1) {
        return {{"owner_uuid", owner_a}, {"server_id", remote}, {"host", host}, {"token", token},
                {"url", configured_relay_endpoint()}};
    }
    Result<AddressAvailability> check(std::string name) {
        return test::run_on_runtime(local_hosting_address_check(app, *addresses, std::move(name)));
    }
    Result<HostingStatus> reserve(std::string name) {
        return test::run_on_runtime(local_hosting_address_reserve(app, *addresses, *hosting, std::move(name)));
    }
    Result<HostingStatus> sync() { return test::run_on_runtime(local_hosting_address_sync(app, *addresses, *hosting)); }

    std::string remote;
};

TEST_F(AddressBook, ACheckAnswersTheThreeKeysOnly) {
    // The extra price is tolerated in the service's answer but must not be passed on to the
    // caller.
    service.push("check", test::FakeAddressService::ok({{"name", "friends"}, {"available", true}, {"current", false},
                                                        {"price", 0}}));
    auto available = check("friends");
    ASSERT_TRUE(available) << available.error();
    EXPECT_EQ(json::write_record_compact(*available), R"({"name":"friends","available":true,"current":false})");
    EXPECT_EQ(service.requests().back()["server_id"], remote);
    // No data, a missing key and a boolean sent as text are each refused as a whole; no default
    // fills the gap.
    for (const Json& data : {Json(nullptr), Json{{"name", "friends"}, {"available", true}},
                             Json{{"name", "friends"}, {"available", "true"}, {"current", false}}}) {
        SCOPED_TRACE(data.dump());
        service.push("check", test::FakeAddressService::ok(data));
        EXPECT_EQ(check("friends").error(), unavailable);
    }
}

TEST_F(AddressBook, AReservationBecomesTheManagedSetupWithTheTokenProtected) {
    auto status = reserve("friends");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->phase, "offline");
    EXPECT_EQ(status->host, host_1);
    EXPECT_TRUE(status->configured);
    const std::string written = read_file(setup_file());
    // The token may not appear in plain text anywhere in the file, which is why the raw text is
    // searched and not just the token_protected value.
    EXPECT_EQ(written.find(token_1), std::string::npos);
    const auto profile = read_sharing_profile(written);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->version, 2);
    EXPECT_EQ(profile->owner_uuid, owner_a);
    EXPECT_EQ(profile->remote_id, remote);
    std::vector<std::string> keys;
    // The ordered JSON type keeps the keys as they stand in the file, so the comparison below
    // covers their order too.
    const Json parsed = Json::parse(written);
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "server_id", "url", "host", "token_protected", "owner_uuid",
                                              "remote_id"}));
}

TEST_F(AddressBook, AProvisioningThatDoesNotFitStoresNothing) {
    // Starts from a valid provisioning and sets a single key, so each case can fail for one reason
    // only. A key that does not exist yet is added as a sixth.
    auto with = [this](const char* key, Json value) {
        Json data = provisioned(host_1);
        data[key] = std::move(value);
        return data;
    };
    std::string url = configured_relay_endpoint();
    // The length stays the same and only the last character differs, so the url has to be compared
    // in full.
    url.back() = 'X';
    struct Case {
        const char* name;
        Json data;
        std::string_view expected;
    };
    // The owner in upper case is the same account, yet it is refused, because the comparison is
    // exact and does not fold case. Wrong form and wrong owner, server or relay lead to different
    // texts.
    const Case cases[] = {
        {"a sixth key", with("expires", 1), unavailable},
        {"null", Json(nullptr), unavailable},
        {"another relay", with("url", url), setup_mismatch_text},
        {"the owner in upper case", with("owner_uuid", "0F1E2D3C4B5A69788796A5B4C3D2E1F0"), setup_mismatch_text},
        {"another remote id", with("server_id", std::string(64, 'e')), setup_mismatch_text},
        {"a short token", with("token", "abc"), unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.push("reserve", test::FakeAddressService::ok(c.data));
        EXPECT_EQ(reserve("friends").error(), c.expected);
        // Checked in every round, because a setup stored by one case would otherwise be blamed on
        // a later one.
        EXPECT_FALSE(fs::exists(setup_file()));
    }
    service.push("reserve", test::FakeAddressService::error("name-taken"));
    EXPECT_EQ(reserve("friends").error(), "This address is already taken. Choose another name.");
}

TEST_F(AddressBook, ASyncWithoutAReservationLeavesTheSetupAlone) {
    store_setup(manual_setup(host_2));
    const std::string before = read_file(setup_file());
    // Null data means that the account has no reservation. That is a success, and it must not
    // clear a setup made by hand.
    service.push("get", test::FakeAddressService::ok(nullptr));
    auto status = sync();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->host, host_2);
    EXPECT_EQ(read_file(setup_file()), before);

    service.push("get", test::FakeAddressService::ok(provisioned(host_1)));
    status = sync();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->host, host_1);
    // The reservation takes the place of the manual setup, so the earlier one has to remain
    // available in this backup.
    EXPECT_TRUE(fs::exists(setup_file().parent_path() / "manual-backup.json"));
}

TEST_F(AddressBook, ARequestInTheCheckFailsWhenTheAccountChangedMeanwhile) {
    service.on("capabilities", [](const Json&) { return test::FakeAddressService::ok({{"direct_ready", false}}); });
    auto answered = test::run_on_runtime(address_service_request_in_check(app, "capabilities", ""));
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ((*answered)["direct_ready"], false);

    service.hold("capabilities");
    auto pending = test::start_on_runtime(address_service_request_in_check(app, "capabilities", ""));
    // The account may only change once the request has reached the service. Otherwise the test
    // would not show that the account is looked at again after the answer.
    ASSERT_TRUE(service.wait_until_held("capabilities"));
    sign_in(owner_b);
    service.release("capabilities");
    EXPECT_EQ(pending.get().error(), "Your account changed. Try again.");
}

TEST_F(AddressBook, NoTokenOrIdentityReachesALogOrAnAnswer) {
    // Only the first reservation is refused; the second gets the constructor's answer. That way
    // both an error text and a full status are searched for secrets.
    service.push("reserve", test::FakeAddressService::error("rate-limited"));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto refused = reserve("friends");
    const auto reserved = reserve("friends");
    const auto synced = sync();
    // Both captures end before the first ASSERT, which could otherwise leave the test with the
    // streams still redirected.
    const std::string logged = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reserved) << reserved.error();
    const std::string answers = refused.error() + json::write_record_compact(*reserved) +
                                (synced ? json::write_record_compact(*synced) : synced.error());
    for (const std::string& secret : {token_1, remote, std::string("mc-access-token-1")}) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
        EXPECT_EQ(answers.find(secret), std::string::npos) << secret;
    }
    // Proves that the capture really holds the login's output. Without it an empty log would pass
    // the searches above.
    EXPECT_NE(logged.find("[Signaling Auth] Mojang join OK for FakePlayer"), std::string::npos) << logged;
}

}  // namespace
}  // namespace ruvo::hosting::testing

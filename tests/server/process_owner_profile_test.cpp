// The server's owner: the active account of a hand-written accounts.json.

#include <gtest/gtest.h>

#include "server/process/owner_profile.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

class OwnerProfileTest : public test::TempDirTest {
protected:
    // The handle is given the test's temporary folder, so the accounts.json written there is the
    // one being looked up.
    test::RecordingAppHandle app{temp.path()};
};

TEST_F(OwnerProfileTest, TheActiveAccountOrNone) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::optional<OwnerProfile> expected;
    };
    // This is only the accounts member, without the outer braces, so that a case can put an active
    // id in front of it.
    const std::string two_accounts = R"("accounts":[{"id":"11111111-aaaa-bbbb-cccc-000000000001","username":"First"},)"
                                     R"({"id":"22222222-aaaa-bbbb-cccc-000000000002","username":"Second"}])";
    // A missing file, a missing active id and an id that matches no account all give success
    // without an owner, not an error.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"no active id", "{" + two_accounts + "}", std::nullopt},
        {"active second", R"({"active_account_id":"22222222-aaaa-bbbb-cccc-000000000002",)" + two_accounts + "}",
         OwnerProfile{"22222222-aaaa-bbbb-cccc-000000000002", "Second"}},
        {"active id of nobody", R"({"active_account_id":"33333333-aaaa-bbbb-cccc-000000000003",)" + two_accounts + "}",
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The file of the case before has to go, or "no file" would depend on the order of the
        // cases. Removing a file that is not there does no harm.
        std::filesystem::remove(temp / "accounts.json");
        if (c.file) temp.write("accounts.json", *c.file);
        const auto owner = active_owner_profile(app);
        // The result and the optional inside it are separate: this checks that the lookup worked,
        // the next line whether it found an owner.
        ASSERT_TRUE(owner) << c.name << ": " << owner.error();
        EXPECT_EQ(*owner, c.expected) << c.name;
    }
}

TEST_F(OwnerProfileTest, AStoreThatCannotBeReadIsAnError) {
    // A folder under the file's name exists but cannot be read as a file, even by root, whom file
    // permissions would not stop.
    std::filesystem::create_directories(temp / "accounts.json");
    const auto owner = active_owner_profile(app);
    ASSERT_FALSE(owner);
    // Only the "os error" part is compared, so the test does not depend on the system's wording or
    // number.
    EXPECT_NE(owner.error().find("os error"), std::string::npos) << owner.error();
}

}  // namespace
}  // namespace ruvo::server

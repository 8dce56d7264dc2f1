// The account commands in the dispatcher, the shared application handle a detached body keeps,
// and the account id local hosting compares its sharing session with.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "call_fixture.hpp"
#include "commands/binding.hpp"
#include "core/folders.hpp"
#include "hosting/account_change.hpp"

namespace ruvo::commands::testing {
namespace {

namespace fs = std::filesystem;

// The row has only the injected application argument, so an empty JSON object is a complete
// payload for it.
struct SharedAppRow {
    static constexpr CommandRow value{"sample_shared_app", RunsOn::calling_thread, Owner::app_core, {arg::app()}};
};

// Reads error() only when the result holds none of its value; a success turns into "(success)", so
// an unexpected success shows up as a plain text mismatch.
template <class R>
std::string account_error_text(const R& result) {
    return result ? std::string("(success)") : result.error();
}

class AccountCommandCalls : public CallFixture {
protected:
    // The base class has already created the application here, so its data folder can be looked
    // up; removing it makes each test start without an account store.
    AccountCommandCalls() { fs::remove_all(core::app_data_folder(app.get())); }
    ~AccountCommandCalls() override { fs::remove_all(core::app_data_folder(app.get())); }

    void store(std::vector<accounts::StoredAccount> accounts, std::optional<std::string> active) {
        ASSERT_TRUE(accounts::save_account_store(app.get(), {std::move(accounts), std::move(active)}));
    }
};

TEST_F(AccountCommandCalls, ABodyMayKeepTheSharedApplicationHandle) {
    std::shared_ptr<core::AppHandle> kept;
    AnswerBox box;
    auto call = make_call("sample_shared_app", Json::object(), box);
    run_bound<SharedAppRow>([&kept](std::shared_ptr<core::AppHandle> handle) { kept = std::move(handle); }, call);
    EXPECT_EQ(kept.get(), app.get());
    // A zero wait only polls: the body returns nothing, yet its answer has to be in the box by the
    // time run_bound returns.
    ASSERT_TRUE(box.wait(0ms));

    AnswerBox unanswered;
    auto orphan = make_call("sample_shared_app", Json::object(), unanswered);
    // Drops only this call's copy of the handle; the fixture keeps its own, so the application
    // itself lives on.
    orphan.context.app.reset();
    run_bound<SharedAppRow>([](std::shared_ptr<core::AppHandle>) { ADD_FAILURE() << "ran without a handle"; },
                            orphan);
    EXPECT_EQ(unanswered.wait(0ms)->answer.value, "The call reached no application.");
}

TEST_F(AccountCommandCalls, ListSwitchAndRemoveAnswerThroughTheDispatcher) {
    // The active id "gone" names neither stored account, and the listing must hand it back as
    // stored instead of correcting it.
    store({{"a", "A", "m", "c", "r", 5, {}}, {"b", "B", "", "", "", 0, {}}}, "gone");
    Answer listed = run("list_accounts");
    ASSERT_TRUE(listed.ok) << listed.value;
    EXPECT_EQ(listed.value, R"({"accounts":[{"id":"a","username":"A","avatar_url":""},)"
                            R"({"id":"b","username":"B","avatar_url":""}],"active_account_id":"gone"})");

    EXPECT_EQ(run("set_active_account", R"({"id":"c"})").value, "Account not found");
    EXPECT_EQ(run("set_active_account", R"({"id":"b"})").json(), "null");
    // Removes the account made active just before, so the listing that follows must show the
    // remaining "a" as the active one.
    EXPECT_EQ(run("remove_account", R"({"id":"b"})").json(), "null");
    EXPECT_EQ(run("list_accounts").value,
              R"({"accounts":[{"id":"a","username":"A","avatar_url":""}],"active_account_id":"a"})");
}

TEST_F(AccountCommandCalls, HostingComparesTheActiveIdWithoutDashesInLowerCase) {
    struct Case {
        std::string_view name;
        std::optional<std::string> active;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"a stored active account", "0A1B-C2D3-Ee", "0a1bc2d3ee"},
        {"an active id naming nobody", "nobody", std::nullopt},
        {"no active account", std::nullopt, std::nullopt},
    };
    // Each round saves the same single account and changes only the active id. "0A1B-C2D3-Ee"
    // loses its dashes and becomes "0a1bc2d3ee", while an id without a matching account gives an
    // empty optional, not an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store({{"0A1B-C2D3-Ee", "Alex", "", "", "", 0, {}}}, c.active);
        // A failed read becomes "(error)", which matches no expected value, so it cannot pass for
        // "no active account".
        EXPECT_EQ(hosting::active_account_for_hosting(app.get()).value_or("(error)"), c.expected);
    }
    // The temporary stream closes at the end of this statement, so the byte is on disk before the
    // next line reads it. A lone 0xff is neither UTF-8 nor JSON, which forces the read error.
    std::ofstream(core::app_data_folder(app.get()) / "accounts.json") << "\xff";
    EXPECT_EQ(account_error_text(hosting::active_account_for_hosting(app.get())), "Your account could not be read. Try again.");
}

}  // namespace
}  // namespace ruvo::commands::testing

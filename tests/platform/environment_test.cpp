/*
 * Checks how a child's environment is put together: a given or inherited base, then the recorded
 * changes. Nothing is resolved or refused until `entries()` is called, which yields the
 * "NAME=value" list or an error.
 */
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::platform {
namespace {

using Entries = std::vector<std::string>;

TEST(Environment, GivenWholeHoldsExactlyTheVariablesAndChanges) {
    auto environment = Environment::exactly({{"PATH", "/bin"}, {"A", "1"}, {"EMPTY", ""}});
    // The changed A moves behind the untouched EMPTY in the result, a value may itself contain
    // "=", and unsetting an absent name does no harm.
    environment.set("A", "2").set("B", "x=y").unset("PATH").unset("NEVER_SET");
    EXPECT_EQ(environment.entries().value_or(Entries{}), (Entries{"EMPTY=", "A=2", "B=x=y"}));
    // The fallback is not empty, so an error cannot pass for the expected empty list.
    EXPECT_EQ(Environment::exactly({}).entries().value_or(Entries{"x"}), Entries{});
}

TEST(Environment, InheritedTakesThisProcessAtTheTimeOfUse) {
    test::ScopedEnv kept("RUVO_ENV_KEPT", "kept");
    test::ScopedEnv dropped("RUVO_ENV_DROPPED", "dropped");
    auto environment = Environment::inherited();
    environment.unset("RUVO_ENV_DROPPED").set("RUVO_ENV_NEW", "new").set("RUVO_ENV_NEW", "newer");
    // Set after the changes were recorded but before `entries()`, so it appears only if the
    // process environment is read at that call.
    test::ScopedEnv later("RUVO_ENV_LATER", "later");
    const auto entries = environment.entries().value_or(Entries{});
    // Counting, and not just finding, also reveals a name that was passed twice.
    auto has = [&](const char* entry) { return std::ranges::count(entries, entry); };
    EXPECT_EQ(has("RUVO_ENV_KEPT=kept"), 1);
    EXPECT_EQ(has("RUVO_ENV_LATER=later"), 1);
    EXPECT_EQ(has("RUVO_ENV_DROPPED=dropped"), 0);
    EXPECT_EQ(has("RUVO_ENV_NEW=new"), 0);
    EXPECT_EQ(has("RUVO_ENV_NEW=newer"), 1);
}

TEST(Environment, RefusesWhatCannotBePassed) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "value"},
        {"A=B", "value"},
        {std::string("A\0B", 3), "value"},
        {"GOOD", std::string("a\0b", 3)},
    };
    for (const auto& [name, value] : cases) {
        // `set` itself reports nothing, so the chain stays usable and the bad name or value
        // surfaces here.
        EXPECT_FALSE(Environment().set(name, value).entries()) << name;
    }
    // Unsetting checks the name by the same rule as setting.
    EXPECT_EQ(Environment().unset("A=B").entries().error(),
              "\"A=B\" cannot be the name of an environment variable.");
}

}  // namespace
}  // namespace ruvo::platform

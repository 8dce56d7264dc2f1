/*
 * Pins down which environment variable each folder lookup prefers and what it falls back on. The
 * table tests set or unset the variables of a case through a scoped object, call the lookups and
 * compare optionals, so that "no such folder" is an expected result like the others. The scoped
 * object must stay alive until the comparisons are done, because the lookups answer from the
 * environment as it stands when they are called.
 */
#include "platform/known_folders.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::platform {
namespace {

using std::filesystem::path;

// Every variable the known folders read, set or unset for one case.
struct FolderVariables {
    // Null means unset, which differs from an empty string: set, but without text. A short
    // initialiser such as {"/h"} therefore leaves the other four variables unset.
    const char* home = nullptr;
    const char* appdata = nullptr;
    const char* localappdata = nullptr;
    const char* xdg_data = nullptr;
    const char* xdg_state = nullptr;
};

test::ScopedEnvSet scoped_environment(const FolderVariables& env) {
    return {{"HOME", env.home}, {"APPDATA", env.appdata}, {"LOCALAPPDATA", env.localappdata},
            {"XDG_DATA_HOME", env.xdg_data}, {"XDG_STATE_HOME", env.xdg_state}};
}

// Gives an expected path the optional type, so that a table can mix it with nullopt.
std::optional<path> some(const char* p) { return path(p); }

TEST(KnownFolders, PreferWindowsVariablesThenXdgThenHome) {
    // The two lookups part ways at the XDG step: app data takes the data folder, local app data
    // the state folder. They also fall back separately. In the last row the data folder is found,
    // while the state folder has neither a variable nor a home to build on and stays absent.
    const struct {
        const char* label;
        FolderVariables env;
        std::optional<path> app_data;
        std::optional<path> local_app_data;
    } cases[] = {
        {"windows variables win", {"/h", "/w/roam", "/w/local", "/x/data", "/x/state"}, some("/w/roam"), some("/w/local")},
        {"xdg variables", {"/h", nullptr, nullptr, "/x/data", "/x/state"}, some("/x/data"), some("/x/state")},
        {"home only", {"/h"}, some("/h/.local/share"), some("/h/.local/state")},
        {"relative xdg ignored", {"/h", nullptr, nullptr, "rel/data", "rel/state"}, some("/h/.local/share"), some("/h/.local/state")},
        {"empty values are absent", {"/h", "", "", "", ""}, some("/h/.local/share"), some("/h/.local/state")},
        {"nothing at all", {}, std::nullopt, std::nullopt},
        {"xdg without home", {nullptr, nullptr, nullptr, "/x/data"}, some("/x/data"), std::nullopt},
    };
    for (const auto& c : cases) {
        // Built anew in each round, so that no case leans on the variables of the one before.
        const auto scoped = scoped_environment(c.env);
        EXPECT_EQ(app_data_dir(), c.app_data) << c.label;
        EXPECT_EQ(local_app_data_dir(), c.local_app_data) << c.label;
    }
}

TEST(KnownFolders, TreatInvalidUtf8AsAbsent) {
    // The valid rows reach up to U+10FFFF, the highest code point there is. The literal with \xff
    // is split in two because a hex escape takes in every hex digit that follows, and the "f" of
    // "folder" would become part of it.
    const struct {
        const char* value;
        bool valid;
    } cases[] = {
        {"/x/\xc3\xa9t\xc3\xa9", true},
        {"/x/\xf0\x9f\x98\x80/\xf4\x8f\xbf\xbf", true},
        {"/bad\xff" "folder", false},
        {"/p/\xed\xa0\x80", false},      // an encoded surrogate
        {"/p/\xc0\xaf", false},           // overlong '/'
        {"/p/\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"/p/\xe2\x82", false},           // cut off at the end
    };
    for (const auto& c : cases) {
        // HOME stays valid throughout, so that an invalid APPDATA shows as the fallback
        // /h/.local/share and not as a missing folder.
        const auto scoped = scoped_environment({"/h", c.value});
        test::ScopedEnv profile("USERPROFILE", c.value);
        EXPECT_EQ(env_text("APPDATA").has_value(), c.valid) << c.value;
        EXPECT_EQ(user_profile_dir().has_value(), c.valid) << c.value;
        EXPECT_EQ(app_data_dir(), c.valid ? path(c.value) : path("/h/.local/share")) << c.value;
    }
}

TEST(KnownFolders, ConfigFolderIsXdgConfigHomeThenHome) {
    // A relative or empty XDG value has to give the same result as an unset one: /h/.config.
    // Without a home there is nothing left to fall back on.
    const struct {
        const char* home;
        const char* xdg_config;
        std::optional<path> config;
    } cases[] = {
        {"/h", "/x/config", some("/x/config")},
        {"/h", nullptr, some("/h/.config")},
        {"/h", "rel/config", some("/h/.config")},
        {"/h", "", some("/h/.config")},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        test::ScopedEnvSet scoped{{"HOME", c.home}, {"XDG_CONFIG_HOME", c.xdg_config}};
        EXPECT_EQ(config_dir(), c.config) << (c.xdg_config ? c.xdg_config : "unset");
    }
}

TEST(KnownFolders, UserProfileAndHomeComeFromTheirVariables) {
    // The two values differ, so a lookup that read the other's variable would be caught.
    test::ScopedEnv profile("USERPROFILE", "/users/steve");
    test::ScopedEnv home("HOME", "/home/steve");
    EXPECT_EQ(user_profile_dir(), path("/users/steve"));
    EXPECT_EQ(home_dir(), path("/home/steve"));
}

}  // namespace
}  // namespace ruvo::platform

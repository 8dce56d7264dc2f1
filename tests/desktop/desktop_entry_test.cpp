/*
 * Checks reading and rewriting of desktop entry text, without any files. Quoting and parsing of
 * Exec are tested as inverses of each other, then lookup and icon replacement run on a
 * hand-written entry. Both must keep to the [Desktop Entry] group, since the action groups after
 * it repeat the same keys.
 */
#include "desktop/desktop_entry.hpp"

#include <gtest/gtest.h>

namespace ruvo::desktop {
namespace {

TEST(ExecArguments, QuotedAsTheEntryRulesAskAndReadBack) {
    // Two layers of escaping add up. Quoting turns a double quote into \" and the rules for string
    // values then double that backslash, giving \\" in the file. A backslash itself goes from one
    // to two to four. A percent sign is doubled without quotes, as it would otherwise start a
    // field code.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/ruvo/ruvo", "/opt/ruvo/ruvo"},
        {"/opt/My Apps/ruvo", R"("/opt/My Apps/ruvo")"},
        {"/opt/a\"b/ruvo", R"("/opt/a\\"b/ruvo")"},
        {"/opt/a\\b/ruvo", R"("/opt/a\\\\b/ruvo")"},  // four backslashes for one
        {"/opt/$HOME/ruvo", R"("/opt/\\$HOME/ruvo")"},
        {"/opt/100%/ruvo", "/opt/100%%/ruvo"},
        {"/opt/it's/ruvo", R"("/opt/it's/ruvo")"},
    };
    for (const auto& [argument, written] : cases) {
        EXPECT_EQ(quote_exec_argument(argument), written) << argument;
        EXPECT_EQ(exec_program(quote_exec_argument(argument)), argument) << argument;
        EXPECT_EQ(exec_program(quote_exec_argument(argument) + " --flag %U"), argument) << argument;
    }
}

TEST(ExecProgram, Table) {
    // Only the first word counts, so env is returned and not the program it starts. In the third
    // row \s becomes a space first, which then ends the unquoted word. A quote that never closes
    // gives no program.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  /usr/bin/ruvo %U", "/usr/bin/ruvo"},
        {"\"/opt/x y/ruvo\"", "/opt/x y/ruvo"},
        {"/opt/x\\sy/ruvo", "/opt/x"},  // value escapes are undone before the split
        {"env A=1 /usr/bin/ruvo", "env"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"/opt/open", std::nullopt},
    };
    for (const auto& [exec, program] : cases) EXPECT_EQ(exec_program(exec), program) << exec;
}

// Contains the awkward forms on purpose: a comment, a localised name, spaces around the equals
// sign, and a second group with its own Exec and Icon.
constexpr std::string_view hand_made_entry =
    "# made by hand\n"
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name[de]=RUVO Starter\n"
    "Exec = /opt/ruvo/ruvo %U\n"
    "Icon=ruvo\n"
    "[Desktop Action New]\n"
    "Exec=/opt/other\n"
    "Icon=other\n";

TEST(DesktopEntryValue, ReadsTheMainGroupOnly) {
    EXPECT_EQ(desktop_entry_value(hand_made_entry, "Exec"), "/opt/ruvo/ruvo %U");
    EXPECT_EQ(desktop_entry_value(hand_made_entry, "Name"), std::nullopt);  // only a localised form
    EXPECT_EQ(desktop_entry_value(hand_made_entry, "Hidden"), std::nullopt);
    EXPECT_EQ(desktop_entry_value("[Desktop Action New]\nExec=/opt/other\n", "Exec"), std::nullopt);
}

TEST(WithDesktopEntryIcon, Table) {
    // An existing Icon line is replaced where it stands, and the rest keeps its bytes, including a
    // missing final line end. A header without a line end gets one before the new line. Without
    // the main group there is no result.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {hand_made_entry,
         "# made by hand\n[Desktop Entry]\nType=Application\nName[de]=RUVO Starter\nExec = /opt/ruvo/ruvo %U\n"
         "Icon=/d/app-icon-dark.ico\n[Desktop Action New]\nExec=/opt/other\nIcon=other\n"},
        // Line ends kept; a second Icon line dropped.
        {"[Desktop Entry]\r\nIcon = a\r\nName=R\r\nIcon=b\r\n",
         "[Desktop Entry]\r\nIcon=/d/app-icon-dark.ico\r\nName=R\r\n"},
        // No Icon yet: added after the header.
        {"[Desktop Entry]\nName=R", "[Desktop Entry]\nIcon=/d/app-icon-dark.ico\nName=R"},
        {"[Desktop Entry]", "[Desktop Entry]\nIcon=/d/app-icon-dark.ico\n"},
        {"[Other]\nIcon=x\n", std::nullopt},
    };
    for (const auto& [text, updated] : cases) {
        EXPECT_EQ(with_desktop_entry_icon(text, "/d/app-icon-dark.ico"), updated) << text;
    }
    // The path is escaped as a string value, so its backslash is doubled.
    EXPECT_EQ(with_desktop_entry_icon("[Desktop Entry]\n", "/a\\b/i.ico"), "[Desktop Entry]\nIcon=/a\\\\b/i.ico\n");
}

}  // namespace
}  // namespace ruvo::desktop

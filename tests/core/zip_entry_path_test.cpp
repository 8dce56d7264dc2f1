/*
 * Checks that safe_entry_path turns an entry name into its path parts, or refuses it with a reason
 * when the name could lead outside the target folder or names nothing.
 */
#include <gtest/gtest.h>

#include "core/zip/entry_path.hpp"

namespace ruvo::core::zip {
namespace {

TEST(ZipEntryPath, SafeNamesSplitOnBothSeparators) {
    // Empty parts and single dots are dropped, so "./a//b/" gives a and b. Dots count as special
    // only when they make up a whole part of one or two.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"a/b.txt", {"a", "b.txt"}},
        {"a\\b.txt", {"a", "b.txt"}},
        {"./a//b/", {"a", "b"}},
        {"...", {"..."}},
        {"ab:c/d", {"ab:c", "d"}},
        {"dir/..hidden", {"dir", "..hidden"}},
    };
    for (const auto& [name, parts] : cases) {
        auto split = safe_entry_path(name);
        ASSERT_TRUE(split) << name << ": " << split.error();
        EXPECT_EQ(*split, parts) << name;
    }
}

TEST(ZipEntryPath, NamesThatWouldLeaveTheFolderAreRefused) {
    // A name is refused even if it would end up at the folder itself, as "a/.." does. The NUL case
    // passes its length of 3, as the string would otherwise end after the a.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../evil", "climbs out"},
        {"a/../../evil", "climbs out"},
        {"a\\..\\..\\evil", "climbs out"},
        {"a/..", "climbs out"},
        {"/etc/passwd", "absolute"},
        {"\\\\server\\share\\x", "absolute"},
        {"C:evil.txt", "drive"},
        {"c:\\windows\\x", "drive"},
        {std::string("a\0b", 3), "NUL"},
        {"", "names nothing"},
        {"./", "names nothing"},
    };
    for (const auto& [name, reason] : cases) {
        auto split = safe_entry_path(name);
        ASSERT_FALSE(split) << name;
        EXPECT_NE(split.error().find(reason), std::string::npos) << name << ": " << split.error();
        // A hit at position 0 means that the message starts with these words.
        EXPECT_EQ(split.error().rfind("Refusing entry ", 0), 0u) << split.error();
    }
}

}  // namespace
}  // namespace ruvo::core::zip

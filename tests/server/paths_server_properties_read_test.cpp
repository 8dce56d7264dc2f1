/*
 * Checks the reader of server.properties against tables of texts, then against the project's own
 * writer. Parsing works on text alone and gives a map or one exact error; reading from a folder
 * adds the size limit. The last test ties reader and writer together, so a change to the escapes
 * in one must be matched in the other.
 */
#include "server/files/server_properties_read.hpp"

#include <gtest/gtest.h>

#include "server/files/server_properties.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using PropertyMap = std::map<std::string, std::string>;
using test::error_of;

TEST(ServerPropertiesRead, FollowsTheJavaPropertiesRules) {
    // The first unescaped separator ends the key, so "a==b" keeps "=b" as its value. A continued
    // line loses its leading white space and is not tested for a comment mark. A carriage return
    // is dropped only before a line feed. Two surrogate escapes join into one character of four
    // UTF-8 bytes, and an unknown escape such as \q keeps its letter.
    const struct {
        std::string text;
        PropertyMap expected;
    } cases[] = {
        {"# comment\n! other\n\n  a=1\n", {{"a", "1"}}},
        {"a = b c \n", {{"a", "b c "}}},          // trailing white space stays
        {"a:b\nc d\ne\n", {{"a", "b"}, {"c", "d"}, {"e", ""}}},
        {"a==b\n", {{"a", "=b"}}},
        {"k\\=ey=v\n", {{"k=ey", "v"}}},
        {"a=one\\\n   two\n", {{"a", "onetwo"}}},
        {"a=x\\\n#not a comment\n", {{"a", "x#not a comment"}}},
        {"a=x\r\nb=y\r", {{"a", "x"}, {"b", "y\r"}}},
        {"a=1\na=2\n", {{"a", "2"}}},
        {"a=\\t\\n\\u00e9\\uD83D\\uDE00\\q\n", {{"a", "\t\n\xC3\xA9\xF0\x9F\x98\x80q"}}},
        {"a=\\u+41\n", {{"a", "A"}}},
        {"a=\\\\\n", {{"a", "\\"}}},
        {"\\\n", {}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_server_properties(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(ServerPropertiesRead, RefusesBrokenEscapesAndText) {
    // The hex digits may carry a plus sign but not a minus, and a sign without digits is refused.
    // A high surrogate needs a low one right behind it, and a low one may not stand alone.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a=\xff\n", "Server properties are not UTF-8."},
        {"a=b\\", "Unfinished property continuation."},
        {"a=\\u-123\n", "Invalid property escape."},
        {"a=\\u+\n", "Invalid property escape."},
        {"a=\\uzz00\n", "Invalid property escape."},
        {"a=\\uD83Dx\n", "Invalid property surrogate pair."},
        {"a=\\uD83D\\u0041\n", "Invalid property surrogate pair."},
        {"a=\\uDE00\n", "Invalid property character."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(parse_server_properties(c.text)), c.expected) << c.text;
    EXPECT_EQ(*parse_server_properties("a=\\u12"), (PropertyMap{{"a", "\x12"}})) << "short hex at the end is one unit";
}

TEST(ServerPropertiesRead, ReadsBackWhatTheWriterWrites) {
    test::TempDir temp;
    // Each entry holds something the reader would treat specially if it were written bare: a
    // leading space, a separator, a comment mark, a tab or a line break.
    const PropertyMap properties = {{"motd", "A \u00e9 \\ = : #x"}, {" key with space", " lead"}, {"#hash", "!bang\ttab\nline"}};
    ASSERT_TRUE(write_server_properties(temp.path(), properties));
    EXPECT_EQ(*read_server_properties(temp.path()), properties);
    // One byte over the limit. The content is a single comment line, so only its size can be the
    // reason for the refusal.
    temp.write("server.properties", std::string(server_properties_limit + 1, '#'));
    EXPECT_EQ(error_of(read_server_properties(temp.path())), "File exceeds its size limit.");
}

}  // namespace
}  // namespace ruvo::server

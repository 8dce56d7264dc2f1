/*
 * Checks the text of server.properties and the file written from it. A table of awkward keys and
 * values gives the exact line expected for each; the same table, as one map, is then written to
 * disk and loaded by Java's own reader to show that nothing changed on the way. The text is a
 * fixed header followed by one line for each key in byte order, and the file is replaced whole on
 * each write.
 */
#include "server/files/server_properties.hpp"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "support/fake_game.hpp"
#include "support/java_properties.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using Properties = std::map<std::string, std::string>;

// Texts that a properties reader would change if written as they are.
struct EscapeCase {
    // Has to be unique in the table, because escape_case_map() puts the cases into a map, where a
    // repeated key would overwrite an earlier case.
    std::string key;
    std::string value;
    std::string line;  // as written, without its line feed
};

const std::vector<EscapeCase>& escape_cases() {
    static const std::vector<EscapeCase> cases = {
        {"separators", "a=b:c\\d", "separators=a\\=b\\:c\\\\d"},
        {"accent", "\xc3\xa9", "accent=\\u00e9"},
        {"astral", "\xf0\x9f\x98\x80", "astral=\\ud83d\\ude00"},
        {"bmp-top", "\xef\xbf\xbd\xe2\x82\xac", "bmp-top=\\ufffd\\u20ac"},
        {"leading-space", " x ", "leading-space=\\ x "},
        {"only-spaces", "   ", "only-spaces=\\   "},
        {"leading-form-feed", "\fx", "leading-form-feed=\\fx"},
        {"vertical-tab", "\vx\v", "vertical-tab=\\u000bx\\u000b"},
        {"number-sign", "#x", "number-sign=#x"},
        {"bang", "!x", "bang=!x"},
        {"line-ends", "a\r\nb\nc\r", "line-ends=a\\r\\nb\\nc\\r"},
        {"tab", "\ta\tb", "tab=\\ta\\tb"},
        {"inner-space", "Hello world", "inner-space=Hello world"},
        {"control", "a\x01" "b\x7f", "control=a\x01" "b\x7f"},
        {"trailing-backslash", "end\\", "trailing-backslash=end\\\\"},
        {"empty", "", "empty="},
        {"#starts-a-comment", "v", "\\#starts-a-comment=v"},
        {"!also-a-comment", "v", "\\!also-a-comment=v"},
        {"in#side!", "v", "in\\#side\\!=v"},
        {"form\ffeed", "v", "form\\ffeed=v"},
        {"a key", "v", "a\\ key=v"},
        {" key", "v", "\\ key=v"},
        {"k:e=y", "v", "k\\:e\\=y=v"},
        {"cl\xc3\xa9", "v", "cl\\u00e9=v"},
    };
    return cases;
}

Properties escape_case_map() {
    Properties properties;
    for (const auto& c : escape_cases()) properties[c.key] = c.value;
    return properties;
}

TEST(ServerPropertiesText, EscapesEachLineSoItReadsBackTheSame) {
    for (const auto& c : escape_cases()) {
        SCOPED_TRACE(c.key);
        // A map of one key gives just the header and that line, so a failure points at a single
        // case.
        EXPECT_EQ(server_properties_text({{c.key, c.value}}), "# Managed by RUVO Local Hosting\n" + c.line + "\n");
    }
}

TEST(ServerPropertiesText, IsAHeaderThenKeysInByteOrderWithLineFeedsOnly) {
    EXPECT_EQ(server_properties_text({}), "# Managed by RUVO Local Hosting\n");
    // The keys are given out of order; "Z" comes first because upper case sorts before lower case
    // by bytes.
    EXPECT_EQ(server_properties_text({{"motd", "Hi"}, {"max-players", "8"}, {"level-name", "world"}, {"Z", "1"}}),
              "# Managed by RUVO Local Hosting\nZ=1\nlevel-name=world\nmax-players=8\nmotd=Hi\n");
    const std::string all = server_properties_text(escape_case_map());
    // The cast matters where char is signed: a byte such as 0xc3 would then be negative and pass
    // as less than 0x80. Pure ASCII reads the same in Latin-1 and UTF-8.
    EXPECT_TRUE(std::ranges::all_of(all, [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; }));
}

class ServerPropertiesFile : public test::TempDirTest {};

TEST_F(ServerPropertiesFile, ReplacesTheFileInTheServerFolder) {
    ASSERT_TRUE(write_server_properties(temp / "servers/local", {{"server-port", "25566"}}));
    // The second map has no server-port, and the port from the first must be gone: writing
    // replaces the settings and does not merge them.
    ASSERT_TRUE(write_server_properties(temp / "servers/local", {{"motd", "A"}}));
    EXPECT_EQ(test::TempDir::read(temp / "servers/local/server.properties"), "# Managed by RUVO Local Hosting\nmotd=A\n");
    EXPECT_EQ(test::names_in(temp / "servers/local"), std::vector<std::string>{"server.properties"});
}

// The server reads the file with java.util.Properties; what it reads must be what was written.
TEST_F(ServerPropertiesFile, JavasPropertiesReaderSeesTheSameKeysAndValues) {
    if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    const Properties written = escape_case_map();
    ASSERT_TRUE(write_server_properties(temp.path(), written));
    const Properties read = test::load_with_java_properties(temp / "server.properties");
    // Compared key by key rather than as whole maps, so a failure names the key and shows what was
    // read for it.
    for (const auto& [key, value] : written) {
        const auto found = read.find(key);
        EXPECT_TRUE(found != read.end() && found->second == value)
            << "key [" << key << "] read back as [" << (found == read.end() ? "(missing)" : found->second) << "]";
    }
    // Catches extra keys, such as the rest of a value that a raw line break had split into a line
    // of its own.
    EXPECT_EQ(read.size(), written.size());
}

}  // namespace
}  // namespace ruvo::server

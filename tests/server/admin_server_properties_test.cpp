// server.properties as the server's own Java reader and writer see it, and the one reader here.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "server/files/server_properties.hpp"
#include "server/files/server_properties_read.hpp"
#include "support/fake_game.hpp"
#include "support/java_properties.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::server {
namespace {

using Map = std::map<std::string, std::string>;
using test::error_of;
namespace fs = std::filesystem;

TEST(AdminServerProperties, ReadsEachLineAsTheTableSays) {
    // A key ends at the first unescaped "=", ":" or blank. One separator and the blanks around it
    // are dropped, so "motd==x" gives "=x", while blanks at the end of a value stay. An odd number
    // of backslashes at a line end joins the next line without its leading blanks. A high
    // surrogate needs a low one right after it. The last of two equal keys wins, and bytes that
    // are not UTF-8 are refused even inside a comment.
    const struct {
        std::string text;
        std::variant<Map, std::string> expected;  // the map, or the error text
    } cases[] = {
        {"max-players=8\n", Map{{"max-players", "8"}}},
        {"max-players = 8\n", Map{{"max-players", "8"}}},
        {"max-players:8\n", Map{{"max-players", "8"}}},
        {"max-players 8\n", Map{{"max-players", "8"}}},
        {"max-players\f8\n", Map{{"max-players", "8"}}},
        {"pvp\n", Map{{"pvp", ""}}},
        {"motd==x\n", Map{{"motd", "=x"}}},
        {"motd= : x\n", Map{{"motd", ": x"}}},
        {"a\\=b=c\n", Map{{"a=b", "c"}}},
        {"a\\ b c\n", Map{{"a b", "c"}}},
        {"motd=Hi  \n", Map{{"motd", "Hi  "}}},
        {"max-players=8\r\npvp=true\r\n", Map{{"max-players", "8"}, {"pvp", "true"}}},
        {"motd=a\rb\n", Map{{"motd", "a\rb"}}},
        {"motd=one\\\n   #two\n", Map{{"motd", "one#two"}}},
        {"motd=one\\\n\npvp=true\n", Map{{"motd", "one"}, {"pvp", "true"}}},
        {"motd=x\\", std::string("Unfinished property continuation.")},
        {"motd=x\\\\", Map{{"motd", "x\\"}}},
        {"motd=\\u00e9\n", Map{{"motd", "\u00e9"}}},
        {"motd=\\ud83d\\ude00\n", Map{{"motd", "\U0001F600"}}},
        {"motd=\\uD83D\\uDE00\n", Map{{"motd", "\U0001F600"}}},  // Java writes upper case
        {"motd=\\ud83d\n", std::string("Invalid property surrogate pair.")},
        {"motd=\\ud83d\\u0041\n", std::string("Invalid property surrogate pair.")},
        {"motd=\\ud83d\\uZZ\n", std::string("Invalid property escape.")},
        {"motd=\\ude00\n", std::string("Invalid property character.")},
        {"motd=\\uZZZZ\n", std::string("Invalid property escape.")},
        {"motd=\\u-041\n", std::string("Invalid property escape.")},
        {"motd=\\u\n", std::string("Invalid property escape.")},
        {"motd=\\u41", Map{{"motd", "A"}}},
        {"motd=\\u+041\n", Map{{"motd", "A"}}},
        {"motd=\\q\\#\\!\\:\n", Map{{"motd", "q#!:"}}},
        {"b=1\na=2\nb=3\n", Map{{"a", "2"}, {"b", "3"}}},
        {"#x=1\n   !x=1\n\n\t\n", Map{}},
        {"\u3000\u00a0motd=x\n", Map{{"motd", "x"}}},  // Unicode white space before a key
        {"# Managed by RUVO Local Hosting\nmotd=x\n", Map{{"motd", "x"}}},
        {"#\xff comment\nmotd=x\n", std::string("Server properties are not UTF-8.")},
        {"motd=a\\\\\\\nb\n", Map{{"motd", "a\\b"}}},  // three backslashes: one escaped, one continues
    };
    for (const auto& c : cases) {
        const auto parsed = parse_server_properties(c.text);
        // The type held by the variant decides the check: a map means the text must parse, a
        // string is the expected error.
        if (const auto* map = std::get_if<Map>(&c.expected)) {
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
            EXPECT_EQ(*parsed, *map) << c.text;
        } else {
            EXPECT_EQ(error_of(parsed), std::get<std::string>(c.expected)) << c.text;
        }
    }
}

class AdminServerPropertiesFile : public test::TempDirTest {};

TEST_F(AdminServerPropertiesFile, ReadsTheFileUpToItsLimit) {
    // Has to run before the first write, while the directory is still empty.
    EXPECT_FALSE(error_of(read_server_properties(temp.path())).empty()) << "a missing file is an error";
    const std::string line = "motd=x\n";
    // The 7 bytes of the line plus limit - 7 hash signs make exactly the limit. The hash signs
    // form a comment, so the padding adds no key.
    std::string exact = line + std::string(server_properties_limit - line.size(), '#');
    temp.write("server.properties", exact);
    EXPECT_EQ(*read_server_properties(temp.path()), (Map{{"motd", "x"}}));
    // One byte more is refused as a whole; the part within the limit is not returned.
    temp.write("server.properties", exact + "#");
    EXPECT_EQ(error_of(read_server_properties(temp.path())), "File exceeds its size limit.");
}

TEST_F(AdminServerPropertiesFile, ReadsARealServersFile) {
    fs::copy_file(fs::path(RUVO_SHARED_FIXTURES) / "server" / "server.properties", temp / "server.properties");
    const auto read = read_server_properties(temp.path());
    ASSERT_TRUE(read) << read.error();
    // Counts every key of the fixture, so a line that was skipped or wrongly joined to the next
    // shows up even if motd is right.
    EXPECT_EQ(read->size(), 53u);
    EXPECT_EQ(read->at("motd"),
              "\u00a78\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u00a76\u00a7l DOOK\u00a78 "
              "\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u00a7r\n\u00a7aA slightly tweaked Vanilla Survival");
    // Without a JDK the comparison is left out and the test still passes on the checks above.
    if (test::have_fake_game_jdk()) {
        EXPECT_EQ(*read, test::load_with_java_properties(temp / "server.properties"));
    }
}

// java.util.Properties.store, the server's own writer, fed the map as hex of its UTF-8 bytes.
constexpr const char* store_source = R"(import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;
public class PropertiesStore {
  static String text(String hex) {
    byte[] bytes = new byte[hex.length() / 2];
    for (int i = 0; i < bytes.length; i++) bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
    return new String(bytes, StandardCharsets.UTF_8);
  }
  public static void main(String[] args) throws Exception {
    Properties p = new Properties();
    for (String line : Files.readAllLines(Paths.get(args[0]))) {
      String[] pair = line.split(" ", -1);
      p.setProperty(text(pair[0]), text(pair[1]));
    }
    try (OutputStream out = new FileOutputStream(args[1])) { p.store(out, "Minecraft server properties"); }
  }
}
)";

std::string hex(std::string_view bytes) {
    std::string out;
    // The unsigned type keeps bytes from 80 to ff positive, so each gives exactly two digits, as
    // the Java side expects when it reads them in pairs.
    for (const unsigned char b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

class AdminServerPropertiesJava : public test::TempDirTest {
protected:
    void SetUp() override {
        if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    }
    // The file Java's store writes for `properties`.
    fs::path store_with_java(const Map& properties) {
        const auto source = temp.write("java/PropertiesStore.java", store_source);
        test::run_tool_ok({(test::fake_game_java_home / "bin" / "javac").string(), "-nowarn", "-d",
                           (temp / "classes").string(), source.string()});
        std::string input;
        // In hex, no blank or line break in a key or value can upset the format of one pair per
        // line; "#x" becomes 2378. An empty value leaves nothing after the blank, and the -1 in
        // Java's split keeps that empty field.
        for (const auto& [key, value] : properties) input += hex(key) + " " + hex(value) + "\n";
        const auto input_file = temp.write("input.txt", input);
        // Java's FileOutputStream does not create directories, so this must come before the
        // program runs.
        fs::create_directories(temp / "stored");
        test::run_tool_ok({test::fake_game_java().string(), "-cp", (temp / "classes").string(), "PropertiesStore",
                           input_file.string(), (temp / "stored" / "server.properties").string()});
        return temp / "stored";
    }
};

TEST_F(AdminServerPropertiesJava, JavasFileReadsAsOursAndOursAsJavas) {
    const Map properties = {
        {"  two leading", "  blanks"},
        {"key with space", "v"},
        {"#hash", "#x"},
        {"!bang", "!y"},
        {"in#side!", "v"},
        {"\U0001F600", "\U0001F600 \u00e9"},
        {"form\ffeed", "\fvalue\f"},
        {"vertical\vtab", "\vv"},
        {"sep:a=b", "x=y:z\\"},
        {"motd", "line\nbreak\ttab\rcr"},
        {"empty", ""},
    };
    // Each direction pairs one side's writer with the other's reader, so a mistake shared by our
    // own reader and writer cannot cancel itself out.
    const auto stored = store_with_java(properties);
    const auto ours = read_server_properties(stored);
    ASSERT_TRUE(ours) << ours.error() << "\n" << test::TempDir::read(stored / "server.properties");
    EXPECT_EQ(*ours, properties);

    // The saved directory has not been created at this point, so the writer has to make it.
    ASSERT_TRUE(write_server_properties(temp / "saved", properties));
    EXPECT_EQ(test::load_with_java_properties(temp / "saved" / "server.properties"), properties)
        << test::TempDir::read(temp / "saved" / "server.properties");
}

}  // namespace
}  // namespace ruvo::server

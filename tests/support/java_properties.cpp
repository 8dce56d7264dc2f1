/*
 * Reads a properties file through Java's own Properties class, so a test can compare against the
 * real parser. A small Java program is compiled into a cache folder, run on the file, and prints
 * one line of hex key and hex value per property, which is decoded back into a map.
 */
#include "support/java_properties.hpp"

#include <functional>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "support/fake_game.hpp"
#include "support/made_once.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace java_properties_detail {

// Hex of the UTF-8 bytes, so that no escaping stands between Java's view and the test's.
constexpr const char* dump_source = R"(import java.io.*;
import java.nio.charset.StandardCharsets;
import java.util.*;
public class PropertiesDump {
  static String hex(String text) {
    StringBuilder out = new StringBuilder();
    for (byte b : text.getBytes(StandardCharsets.UTF_8)) out.append(String.format("%02x", b & 0xff));
    return out.toString();
  }
  public static void main(String[] args) throws Exception {
    Properties p = new Properties();
    try (InputStream in = new FileInputStream(args[0])) { p.load(in); }
    for (String key : new TreeSet<>(p.stringPropertyNames())) {
      System.out.println(hex(key) + " " + hex(p.getProperty(key)));
    }
  }
}
)";

std::filesystem::path compile_or_reuse() {
    // The folder name carries a hash of the source, so an edited program gets a folder of its own
    // instead of reusing old classes.
    const auto classes = std::filesystem::path(RUVO_FAKE_GAME_CACHE) /
                         fmt::format("properties-dump-{}", std::hash<std::string_view>{}(dump_source));
    return made_once(classes, [](const std::filesystem::path& staging) {
        TempDir temp;
        const auto source = temp.write("PropertiesDump.java", dump_source);
        std::filesystem::create_directories(staging);
        run_tool_ok({(fake_game_java_home / "bin" / "javac").string(), "-nowarn", "-d", staging.string(), source.string()});
    });
}

// Turns each pair of digits into one byte: "6b31" gives "k1". An odd last digit is dropped, and a
// pair that does not start with a hex digit makes stoi throw.
std::string unhex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

}  // namespace java_properties_detail

std::map<std::string, std::string> load_with_java_properties(const std::filesystem::path& file) {
    namespace detail = java_properties_detail;
    // Set up on the first call and kept for the rest of the process; if compiling throws, the next
    // call tries again.
    static const std::filesystem::path classes = detail::compile_or_reuse();
    TempDir temp;
    const auto out = temp / "dump.txt";
    run_tool_ok({fake_game_java().string(), "-cp", classes.string(), "PropertiesDump", file.string()}, {}, out);
    std::map<std::string, std::string> properties;
    std::istringstream lines(TempDir::read(out));
    for (std::string line; std::getline(lines, line);) {
        // Hex contains no spaces, so the first one always separates key from value. An empty value
        // leaves the line "6b ", where the text behind the space is empty and maps "k" to "".
        const auto space = line.find(' ');
        if (space == std::string::npos) throw std::runtime_error("unexpected line from PropertiesDump: " + line);
        properties[detail::unhex(line.substr(0, space))] = detail::unhex(std::string_view(line).substr(space + 1));
    }
    return properties;
}

}  // namespace ruvo::test

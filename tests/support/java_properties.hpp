#pragma once
// What java.util.Properties, the server's own reader, makes of a properties file: every key
// with its value, read by a small Java program compiled with the machine's Java 17 once per
// build folder.
//
//     if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
//     EXPECT_EQ(test::load_with_java_properties(dir / "server.properties"), expected);

#include <filesystem>
#include <map>
#include <string>

namespace ruvo::test {

// Keys and values as UTF-8. Throws std::runtime_error with Java's output when it fails.
std::map<std::string, std::string> load_with_java_properties(const std::filesystem::path& file);

}  // namespace ruvo::test

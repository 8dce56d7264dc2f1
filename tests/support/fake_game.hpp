#pragma once
// A stand-in for the game's client jar, compiled with the machine's Java 17 once per build
// folder: its `net.minecraft.client.main.Main`, started in a working folder,
//   - reads "fake-game.properties" there (keys "exit_code", default 0, and "live_ms",
//     milliseconds to live, default 3000, and "last_words", a line printed on standard error
//     just before the exit, so a test can make the crash diagnosis find a known problem),
//   - saves its own /proc/self/cmdline as "fake-game-cmdline.bin" there (written whole, then
//     renamed into place),
//   - prints a few lines on standard output and standard error, lives that long, and exits
//     with that code.
//
//     if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
//     FakeMojangServices mojang({.client_jar = test::fake_game_jar()});
//     test::write_fake_game_properties(game_dir, {.exit_code = 1, .live_ms = 200});

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::test {

inline const std::filesystem::path fake_game_java_home = "/usr/lib/jvm/java-17-openjdk-amd64";
inline constexpr std::string_view fake_game_main_class = "net.minecraft.client.main.Main";
inline constexpr std::string_view fake_game_properties_file = "fake-game.properties";
inline constexpr std::string_view fake_game_cmdline_file = "fake-game-cmdline.bin";

// Whether javac and java of Java 17 are there; tests without them skip.
bool have_fake_game_jdk();
std::filesystem::path fake_game_java();  // <Java 17>/bin/java

// The jar's path in the build folder; compiled on first use by any test process. Throws
// std::runtime_error with the compiler's output when javac fails.
const std::filesystem::path& fake_game_jar();

struct FakeGameBehaviour {
    int exit_code = 0;
    int live_ms = 3000;
    std::string last_words;  // one line, no newline
};

void write_fake_game_properties(const std::filesystem::path& working_dir, const FakeGameBehaviour& behaviour);

// The saved command line split at its NUL bytes (program first); empty when none was saved.
std::vector<std::string> read_fake_game_cmdline(const std::filesystem::path& working_dir);

// read_fake_game_cmdline once the game has saved it, waiting up to 30 s; empty when it never did.
std::vector<std::string> wait_for_fake_game_cmdline(const std::filesystem::path& working_dir);

}  // namespace ruvo::test

/*
 * Builds a tiny Java program into a jar and gives tests both ends of their talk with it: a
 * properties file that sets how it behaves, and the command line it saves. The jar is made by
 * compile_into, reached from fake_game_jar through compile_or_reuse. The properties must be
 * written before the game starts, since it reads them once at startup.
 */
#include "support/fake_game.hpp"

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "support/made_once.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace fake_game_detail {

// The file names and keys repeat by hand those in the header's constants and in
// write_fake_game_properties, so both sides must change together. The command line is saved before
// the sleep, so a test can read it while the game still lives; the atomic move means that a reader
// finds the whole file or none.
constexpr const char* main_source = R"(package net.minecraft.client.main;
import java.io.Reader;
import java.nio.file.*;
import java.util.Properties;
public class Main {
  public static void main(String[] args) throws Exception {
    Properties p = new Properties();
    Path settings = Paths.get("fake-game.properties");
    if (Files.exists(settings)) try (Reader r = Files.newBufferedReader(settings)) { p.load(r); }
    int code = Integer.parseInt(p.getProperty("exit_code", "0").trim());
    long live = Long.parseLong(p.getProperty("live_ms", "3000").trim());
    Path partial = Paths.get("fake-game-cmdline.bin.part");
    Files.write(partial, Files.readAllBytes(Paths.get("/proc/self/cmdline")));
    Files.move(partial, Paths.get("fake-game-cmdline.bin"), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    System.out.println("[fake-game] started with " + args.length + " arguments");
    System.out.println("[fake-game] working folder " + Paths.get("").toAbsolutePath());
    System.err.println("[fake-game] a line on standard error");
    System.out.flush();
    System.err.flush();
    Thread.sleep(live);
    String words = p.getProperty("last_words", "");
    if (!words.isEmpty()) System.err.println(words);
    System.out.println("[fake-game] exiting with code " + code);
    System.out.flush();
    System.exit(code);
  }
}
)";

void compile_into(const std::filesystem::path& jar) {
    TempDir temp;
    const auto source = temp.write("src/net/minecraft/client/main/Main.java", main_source);
    // With --release 8 the class also loads on Java versions older than the JDK that compiles it,
    // down to 8.
    run_tool_ok({(fake_game_java_home / "bin" / "javac").string(), "--release", "8", "-nowarn", "-d",
                 (temp / "classes").string(), source.string()});
    const auto built = info_zip(temp, "client.jar",
                                {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: net.minecraft.client.main.Main\r\n\r\n"},
                                 {"net/minecraft/client/main/Main.class",
                                  TempDir::read(temp / "classes/net/minecraft/client/main/Main.class")}});
    std::filesystem::copy_file(built, jar);
}

std::filesystem::path compile_or_reuse() {
    // The source's hash is part of the name, so an edited program gets a new jar, not the old one.
    // A change to javac's flags or to the manifest leaves the name as it was.
    return made_once(std::filesystem::path(RUVO_FAKE_GAME_CACHE) /
                         fmt::format("client-{}.jar", std::hash<std::string_view>{}(main_source)),
                     compile_into);
}

}  // namespace fake_game_detail

bool have_fake_game_jdk() {
    return std::filesystem::exists(fake_game_java_home / "bin" / "javac") && std::filesystem::exists(fake_game_java());
}

std::filesystem::path fake_game_java() { return fake_game_java_home / "bin" / "java"; }

const std::filesystem::path& fake_game_jar() {
    // Set once per process, even when several threads call; if the build throws, the next call
    // tries again.
    static const std::filesystem::path jar = fake_game_detail::compile_or_reuse();
    return jar;
}

void write_fake_game_properties(const std::filesystem::path& working_dir, const FakeGameBehaviour& behaviour) {
    std::filesystem::create_directories(working_dir);
    // The stream is a temporary, so the file is flushed and closed when the statement ends.
    // last_words goes in unescaped, and Java's Properties takes a backslash as an escape, so it
    // should hold none.
    std::ofstream(working_dir / fake_game_properties_file)
        << fmt::format("exit_code={}\nlive_ms={}\nlast_words={}\n", behaviour.exit_code, behaviour.live_ms,
                       behaviour.last_words);
}

std::vector<std::string> read_fake_game_cmdline(const std::filesystem::path& working_dir) {
    const auto file = working_dir / fake_game_cmdline_file;
    if (!std::filesystem::exists(file)) return {};
    const std::string bytes = TempDir::read(file);
    std::vector<std::string> parts;
    std::string current;
    for (const char c : bytes) {
        // Each NUL ends an argument, so two in a row give an empty one: java NUL NUL Main NUL
        // becomes "java", "" and "Main".
        if (c == '\0') {
            parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

std::vector<std::string> wait_for_fake_game_cmdline(const std::filesystem::path& working_dir) {
    // 600 tries 50 ms apart make the 30 s. A file left in the folder by an earlier start is
    // returned at once.
    for (int i = 0; i < 600; ++i) {
        auto line = read_fake_game_cmdline(working_dir);
        if (!line.empty()) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

}  // namespace ruvo::test

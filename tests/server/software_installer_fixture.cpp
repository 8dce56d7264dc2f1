/*
 * Builds jars that act both as a mod loader's installer and as the server it installs. One Java
 * class is compiled once and kept in a cache folder, then packed with an install profile and a
 * properties file that tells it how to behave. Run as an installer, the class copies its own jar
 * into the library folder and writes argument files that start the same class again as the server.
 * Tests thus go through a real Java process without a real loader.
 */
#include "software_installer_fixture.hpp"

#include <unistd.h>

#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/fake_game.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {

namespace {

namespace fs = std::filesystem;

// The arguments choose the role: installing, lingering, or else serving. Serving first checks that
// the library named by the two system properties exists, so it reports "Done" only when the
// written argument file took effect, and it ends on "stop" or at the end of input. In "linger"
// mode a child inherits the output streams and sleeps for two minutes, so they stay open after the
// installer has exited. In "hang" mode a file named "hanging" is written before the endless sleep,
// which lets a test see that this point was reached.
constexpr const char* fake_installer_source = R"(import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.Arrays;
import java.util.Properties;

public class RuvoFakeInstaller {
  public static void main(String[] args) throws Exception {
    if (args.length > 0 && args[0].equals("--linger")) { Thread.sleep(120000); return; }
    if (args.length > 0 && args[0].equals("--installServer")) { System.exit(install()); }
    serve();
  }

  static Properties behaviour() throws IOException {
    Properties p = new Properties();
    try (InputStream in = RuvoFakeInstaller.class.getResourceAsStream("/ruvo-fake-installer.properties")) {
      if (in != null) p.load(in);
    }
    return p;
  }

  static void print(PrintStream stream, byte[] bytes) { stream.write(bytes, 0, bytes.length); stream.flush(); }

  static int install() throws Exception {
    Properties p = behaviour();
    String mode = p.getProperty("mode", "ok");
    String output = p.getProperty("output", "");
    if (output.equals("long")) {
      byte[] line = new byte[5000];
      Arrays.fill(line, (byte) 'x');
      print(System.out, line);
    } else if (output.equals("crlf")) {
      print(System.out, "first line\r\n   \r\nsecond line\r\n".getBytes(StandardCharsets.US_ASCII));
    } else if (output.equals("invalid_utf8")) {
      print(System.out, new byte[] {'b', 'a', 'd', ' ', (byte) 0xFF, (byte) 0xFE, ' ', 'e', 'n', 'd', '\n'});
    } else {
      System.out.println("Installing server for the fake loader");
      System.out.println("Extracting libraries");
    }
    if (mode.equals("exit1")) { System.err.println("Processor failed"); return 1; }
    if (mode.equals("hang")) {
      System.out.println("Working");
      Files.write(Paths.get("hanging"), new byte[0]);
      Thread.sleep(Long.MAX_VALUE);
    }
    if (mode.equals("linger")) {
      String java = System.getProperty("java.home") + "/bin/java";
      new ProcessBuilder(java, "-cp", "installer.jar", "RuvoFakeInstaller", "--linger").inheritIO().start();
    }
    if (mode.equals("no_args")) return 0;
    String library = p.getProperty("library");
    Path folder = Paths.get(library);
    Files.createDirectories(folder);
    Files.copy(Paths.get("installer.jar"), folder.resolve("server-lib.jar"));
    String inside = library.substring("libraries/".length()) + "/server-lib.jar";
    String unix = "-DlibraryDirectory=libraries\n-Druvo.library=" + inside + "\n-cp " + library + "/server-lib.jar\nRuvoFakeInstaller\n";
    Files.write(folder.resolve("unix_args.txt"), unix.getBytes(StandardCharsets.UTF_8));
    Files.write(folder.resolve("win_args.txt"), unix.replace('/', '\\').getBytes(StandardCharsets.UTF_8));
    return 0;
  }

  static void serve() throws Exception {
    File library = new File(System.getProperty("libraryDirectory", "?"), System.getProperty("ruvo.library", "?"));
    if (!library.isFile()) { System.out.println("Missing library " + library); System.exit(1); }
    System.out.println("Done (0.100s)! For help, type \"help\"");
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
    for (String line; (line = in.readLine()) != null;) if (line.trim().equals("stop")) return;
  }
}
)";

const fs::path& fake_installer_classes() {
    // A static local is set up once per process, even when several threads call at the same time.
    static const fs::path classes = [] {
        // The folder name carries a hash of the source, so an edit of the Java text leads to a new
        // folder and a fresh compile instead of an outdated class.
        const auto dir = fs::path(RUVO_SERVER_TEST_CACHE) /
                         fmt::format("fake-installer-{}", std::hash<std::string_view>{}(fake_installer_source));
        if (fs::exists(dir / "RuvoFakeInstaller.class")) return dir;
        TempDir temp;
        const auto source = temp.write("RuvoFakeInstaller.java", fake_installer_source);
        run_tool_ok({(fake_game_java_home / "bin" / "javac").string(), "-nowarn", "-d", (temp / "out").string(),
                     source.string()});
        fs::create_directories(dir.parent_path());
        // Filled beside its final place and then renamed, so that no other process finds a
        // half-copied folder there. The process id keeps parallel test runs out of each other's
        // staging folders.
        const auto staging = dir.string() + fmt::format(".tmp-{}", ::getpid());
        fs::copy(temp / "out", staging);
        std::error_code lost_race;
        // If another process got there first, the target is a folder with files in it and the
        // rename fails. The error code overload turns that into a value instead of an exception;
        // the own copy is dropped and the other one, built from the same source, is used.
        fs::rename(staging, dir, lost_race);
        if (lost_race) fs::remove_all(staging);
        return dir;
    }();
    return classes;
}

}  // namespace

std::string fake_installer_jar(const TempDir& temp, const FakeInstallerSpec& spec) {
    auto profile = nlohmann::ordered_json::parse(TempDir::read(fs::path(RUVO_SHARED_FIXTURES) / spec.profile_fixture));
    // Changes only the profile's Minecraft version, which gives a sound jar that is meant for
    // another version.
    if (spec.minecraft) profile["minecraft"] = *spec.minecraft;
    const FileList files{
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: RuvoFakeInstaller\r\n\r\n"},
        {"RuvoFakeInstaller.class", TempDir::read(fake_installer_classes() / "RuvoFakeInstaller.class")},
        {"install_profile.json", profile.dump(2)},
        {"ruvo-fake-installer.properties",
         fmt::format("mode={}\noutput={}\nlibrary={}\n", spec.mode, spec.output, spec.library)},
    };
    // Counts over the whole process, so several jars made in one temporary folder get different
    // names and do not overwrite each other.
    static int made = 0;
    return TempDir::read(info_zip(temp, fmt::format("fake-installer-{}.jar", ++made), files));
}

}  // namespace ruvo::test

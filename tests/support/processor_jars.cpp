/*
 * Builds four small jars from the Java sources below and hands them out as bytes in memory. The
 * first call in a process looks for them in a cache folder named after the sources' hash; if it is
 * absent, made_once has them compiled, packed and put in place. They are then read back from that
 * folder, whether just made or found, and kept for the life of the process.
 */
#include "support/processor_jars.hpp"

#include <fstream>
#include <functional>

#include "support/made_once.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::loaders::testing_jars {

namespace processor_jars_detail {

// The first argument picks the command; an unknown one exits with 2. report writes the first byte
// of stdin as a number, so "stdin=-1" means it was empty, and it appends, so several runs add up
// in one file. flood prints lines of 99 characters and a line feed, 100 bytes each: for 1 megabyte
// 1048576 / 100 gives 10485 lines. die sleeps after sending the signal so that main cannot return
// normally first.
constexpr const char* tool_source = R"(package ruvo.test;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
public class Tool {
  static void write(Path out, String text, OpenOption... options) throws Exception {
    if (out.getParent() != null) Files.createDirectories(out.getParent());
    Files.write(out, text.getBytes(StandardCharsets.UTF_8), options);
  }
  public static void main(String[] a) throws Exception {
    switch (a[0]) {
      case "report": {
        StringBuilder b = new StringBuilder();
        b.append("cwd=").append(Paths.get("").toAbsolutePath()).append('\n');
        b.append("stdin=").append(System.in.read()).append('\n');
        for (int i = 2; i < a.length; i++) {
          b.append(a[i]);
          Path p = Paths.get(a[i]);
          if (Files.isRegularFile(p)) b.append(" => ").append(new String(Files.readAllBytes(p), StandardCharsets.UTF_8));
          b.append('\n');
        }
        write(Paths.get(a[1]), b.toString(), StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        return;
      }
      case "write": write(Paths.get(a[1]), a[2]); return;
      case "await":
        while (!Files.exists(Paths.get(a[1]))) Thread.sleep(10);
        write(Paths.get(a[2]), "done");
        return;
      case "noise": {
        for (int i = 1; i <= Integer.parseInt(a[1]); i++) System.out.println("out " + i);
        System.out.flush();
        for (int i = 1; i <= Integer.parseInt(a[2]); i++) System.err.println("err " + i);
        System.err.flush();
        System.exit(Integer.parseInt(a[3]));
      }
      case "flood": {
        String line = "x".repeat(99);
        java.io.PrintStream out = new java.io.PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), false);
        long lines = Long.parseLong(a[1]) * 1024 * 1024 / 100;
        for (long i = 0; i < lines; i++) out.println(line);
        out.flush();
        return;
      }
      case "die":
        new ProcessBuilder("kill", "-9", String.valueOf(ProcessHandle.current().pid())).start().waitFor();
        Thread.sleep(60000);
        return;
      default: System.exit(2);
    }
  }
}
)";

// Calls Shout, which is not packed in upper.jar, so it runs only with shout.jar on the class path
// as well. OUT must name a parent folder, as getParent() gives null for a bare file name. The text
// "abc" is written as "ABC!".
constexpr const char* upper_source = R"(package ruvo.test;
import java.nio.file.*;
public class Upper {
  public static void main(String[] a) throws Exception {
    Path out = Paths.get(a[0]);
    Files.createDirectories(out.getParent());
    Files.write(out, ruvo.help.Shout.loud(a[1]).getBytes("UTF-8"));
  }
}
)";

constexpr const char* shout_source = R"(package ruvo.help;
public class Shout { public static String loud(String s) { return s.toUpperCase() + "!"; } }
)";

std::string manifest_for(const char* main_class) {
    std::string text = "Manifest-Version: 1.0\r\n";
    // A null main_class leaves the entry out; the empty line after it ends the manifest's main
    // section.
    if (main_class != nullptr) text += std::string("Main-Class: ") + main_class + "\r\n";
    return text + "\r\n";
}

// A jar with a manifest naming `main_class` (none: a manifest without one).
std::string jar_of(const test::TempDir& temp, const char* name, const char* main_class, const test::FileList& classes,
                   bool with_manifest = true) {
    // A null main_class still gives a manifest, as in nomain.jar; only with_manifest = false
    // leaves the file out, as in shout.jar.
    test::FileList files;
    if (with_manifest) files.emplace_back("META-INF/MANIFEST.MF", manifest_for(main_class));
    files.insert(files.end(), classes.begin(), classes.end());
    return test::TempDir::read(test::info_zip(temp, name, files));
}

ProcessorJars compile() {
    test::TempDir temp;
    const auto tool = temp.write("src/ruvo/test/Tool.java", tool_source);
    const auto upper = temp.write("src/ruvo/test/Upper.java", upper_source);
    const auto shout = temp.write("src/ruvo/help/Shout.java", shout_source);
    // One javac call for all three, because Upper refers to Shout and would not compile without
    // it.
    test::run_tool_ok({(java17_home / "bin" / "javac").string(), "-d", (temp / "classes").string(), tool.string(),
                       upper.string(), shout.string()});
    // The path below classes doubles as the entry name in the jar, since Java finds a class by its
    // package path.
    const auto class_file = [&](const char* relative) {
        return std::pair<std::string, std::string>(relative, test::TempDir::read(temp / "classes" / relative));
    };
    // The fields hold the jars' bytes, not paths, so they outlast the temporary folder.
    return ProcessorJars{
        .tool = jar_of(temp, "tool.jar", "ruvo.test.Tool", {class_file("ruvo/test/Tool.class")}),
        .upper = jar_of(temp, "upper.jar", "ruvo.test.Upper", {class_file("ruvo/test/Upper.class")}),
        .shout = jar_of(temp, "shout.jar", nullptr, {class_file("ruvo/help/Shout.class")}, false),
        .nomain = jar_of(temp, "nomain.jar", nullptr, {}),
    };
}

// The order is shared with from_folder and with the contents array in compile_or_reuse; change all
// three together, or a jar is kept under another's name.
constexpr const char* jar_names[] = {"tool.jar", "upper.jar", "shout.jar", "nomain.jar"};

ProcessorJars from_folder(const std::filesystem::path& folder) {
    return ProcessorJars{.tool = test::TempDir::read(folder / jar_names[0]),
                         .upper = test::TempDir::read(folder / jar_names[1]),
                         .shout = test::TempDir::read(folder / jar_names[2]),
                         .nomain = test::TempDir::read(folder / jar_names[3])};
}

// Every test runs in a process of its own, so the jars are kept in the build folder under the
// sources' hash.
ProcessorJars compile_or_reuse() {
    // A changed source gives another hash and so another folder, which matters because made_once
    // never replaces a target in place. Only these three texts enter the hash.
    const std::string sources = std::string(tool_source) + upper_source + shout_source;
    const auto kept = std::filesystem::path(RUVO_LOADERS_TEST_CACHE) / std::to_string(std::hash<std::string>{}(sources));
    // The target is a folder, so the callback has to create staging itself; made_once then renames
    // it with all four jars inside.
    return from_folder(test::made_once(kept, [](const std::filesystem::path& staging) {
        const ProcessorJars jars = compile();
        std::filesystem::create_directories(staging);
        const std::string* contents[] = {&jars.tool, &jars.upper, &jars.shout, &jars.nomain};
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // written out before the rename.
        for (int i = 0; i < 4; ++i) std::ofstream(staging / jar_names[i], std::ios::binary) << *contents[i];
    }));
}

}  // namespace processor_jars_detail

const ProcessorJars& processor_jars() {
    // Filled on the first call; if that throws, the next call tries again. The reference stays
    // valid until the process exits.
    static const ProcessorJars jars = processor_jars_detail::compile_or_reuse();
    return jars;
}

}  // namespace ruvo::loaders::testing_jars

/*
 * Compiles a small Java console program held in a string and builds the command line that starts
 * it. The classes are kept in a cache folder named after the source's hash, so editing the string
 * leads to a fresh compile. stop_listening_command asks for the classes itself, so callers need no
 * set-up call.
 */
#include "support/stop_listening_program.hpp"

#include <functional>

#include <fmt/format.h>
#include <unistd.h>

#include "support/fake_game.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace stop_listening_detail {

// Output is flushed before each wait for input, so a parent reading the pipe gets the answer. For
// "stop" it sees "got stop" and then "stopping"; with ignore-stop, just "got stop". The class name
// must match the source file name, the cache check and the command.
constexpr const char* program_source = R"(import java.io.*;
public class StopListening {
  public static void main(String[] args) throws Exception {
    boolean ignoreStop = args.length > 0 && args[0].equals("ignore-stop");
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, "UTF-8"));
    System.out.println("ready");
    System.out.flush();
    String line;
    while ((line = in.readLine()) != null) {
      System.out.println("got " + line);
      if (line.equals("stop") && !ignoreStop) {
        System.out.println("stopping");
        System.out.flush();
        System.exit(0);
      }
      System.out.flush();
    }
    System.exit(0);
  }
}
)";

std::filesystem::path compile_or_reuse() {
    const auto classes = std::filesystem::path(RUVO_FAKE_GAME_CACHE) /
                         fmt::format("stop-listening-{}", std::hash<std::string_view>{}(program_source));
    // The class file is proof enough of a finished compile, because the folder only gets this name
    // by the rename below.
    if (std::filesystem::exists(classes / "StopListening.class")) return classes;
    TempDir temp;
    const auto source = temp.write("StopListening.java", program_source);
    run_tool_ok({(fake_game_java_home / "bin" / "javac").string(), "--release", "8", "-nowarn", "-d",
                 (temp / "classes").string(), source.string()});
    // Test processes run in parallel: the folder appears whole, by a rename, or not at all.
    const auto staging = classes.string() + fmt::format(".tmp-{}", ::getpid());
    std::filesystem::create_directories(classes.parent_path());
    // A leftover from an earlier process with the same pid would make the copy fail on existing
    // files.
    std::filesystem::remove_all(staging);
    // Copied next to the target first, because a rename cannot cross file systems and the
    // temporary folder may be on another one.
    std::filesystem::copy(temp / "classes", staging, std::filesystem::copy_options::recursive);
    std::error_code taken;
    // Renaming onto a non-empty folder fails; the error code keeps that from throwing, and the
    // folder already there came from the same source.
    std::filesystem::rename(staging, classes, taken);
    if (taken) std::filesystem::remove_all(staging);  // another process was first
    return classes;
}

}  // namespace stop_listening_detail

const std::filesystem::path& stop_listening_classes() {
    static const std::filesystem::path classes = stop_listening_detail::compile_or_reuse();
    return classes;
}

std::vector<std::string> stop_listening_command(bool ignore_stop) {
    std::vector<std::string> command{fake_game_java().string(), "-cp", stop_listening_classes().string(), "StopListening"};
    if (ignore_stop) command.emplace_back("ignore-stop");
    return command;
}

}  // namespace ruvo::test

/*
 * Compiles a small Java program once and runs it in its own JVM, so the file lock is taken by a
 * process other than the test. In hold mode a marker file tells the constructor that the lock is
 * taken, and the end of stdin tells the JVM to let go. In try mode the program prints one word and
 * exits.
 */
#include "worlds_session_lock.hpp"

#include <unistd.h>

#include <functional>
#include <stdexcept>

#include <fmt/format.h>

#include "support/fake_game.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

// The marker is created only after lock() returns, so its presence proves the lock is held.
// createFile fails if the marker already exists.
constexpr const char* holder_source = R"(import java.io.*;
import java.nio.channels.*;
import java.nio.file.*;
public class SessionLock {
  public static void main(String[] args) throws Exception {
    try (RandomAccessFile file = new RandomAccessFile(args[1], "rw")) {
      FileChannel channel = file.getChannel();
      if (args[0].equals("try")) {
        FileLock lock = channel.tryLock();
        System.out.println(lock == null ? "busy" : "got");
        return;
      }
      FileLock lock = channel.lock();
      Files.createFile(Paths.get(args[1] + ".held"));
      while (System.in.read() >= 0) {}
      lock.release();
    }
  }
}
)";

std::filesystem::path holder_classes() {
    static const std::filesystem::path classes = [] {
        // The folder name includes a hash of the source, so editing the program leads to a fresh
        // compile.
        const auto dir = std::filesystem::path(RUVO_SERVER_TEST_CACHE) /
                         fmt::format("session-lock-{}", std::hash<std::string_view>{}(holder_source));
        if (std::filesystem::exists(dir / "SessionLock.class")) return dir;
        TempDir temp;
        const auto source = temp.write("SessionLock.java", holder_source);
        run_tool_ok({(fake_game_java_home / "bin" / "javac").string(), "-nowarn", "-d", (temp / "out").string(),
                     source.string()});
        std::filesystem::create_directories(dir.parent_path());
        // Staged beside the target so that the rename stays on one filesystem, with the process id
        // keeping parallel test runs apart.
        const auto staging = dir.string() + fmt::format(".tmp-{}", ::getpid());
        std::filesystem::copy(temp / "out", staging);
        std::error_code lost_race;
        std::filesystem::rename(staging, dir, lost_race);
        // Another process has put its copy in place first; ours is dropped and that one is used.
        if (lost_race) std::filesystem::remove_all(staging);
        return dir;
    }();
    return classes;
}

}  // namespace

bool have_jdk() { return have_fake_game_jdk(); }

JvmSessionLock::JvmSessionLock(const std::filesystem::path& lock_file) {
    const auto held = lock_file.string() + ".held";
    // A marker left from an earlier holder would end the wait below before this JVM has the lock.
    std::filesystem::remove(held);
    // exec replaces the shell, so pclose waits for the JVM itself. The paths must not contain a
    // single quote.
    const auto command = fmt::format("exec '{}' -cp '{}' SessionLock hold '{}'", fake_game_java().string(),
                                     holder_classes().string(), lock_file.string());
    stdin_ = ::popen(command.c_str(), "w");
    if (!stdin_) throw std::runtime_error("could not start the lock holder");
    if (!wait_until([&] { return std::filesystem::exists(held); })) throw std::runtime_error("the JVM never locked");
}

JvmSessionLock::~JvmSessionLock() {
    if (stdin_) ::pclose(stdin_);
}

bool jvm_try_lock(const std::filesystem::path& lock_file) {
    const auto out = run_tool_ok({fake_game_java().string(), "-cp", holder_classes().string(), "SessionLock", "try",
                                  lock_file.string()});
    return out.starts_with("got");
}

}  // namespace ruvo::test

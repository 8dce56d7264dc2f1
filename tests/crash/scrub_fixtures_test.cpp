// The scrubber on what it really meets: a launcher log, a crash report and the error report of a
// Java 17 that crashed itself while started with a sign-in token.

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "crash/scrub.hpp"
#include "support/fake_game.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::crash {
namespace {

// Three parts joined by dots, the shape of a JWT.
const std::string fake_jwt =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJ4dWlkIjoiMjUzNTQwMDAwMDAwMDAwMCIsImFnZyI6IkFkdWx0In0."
    "c2lnbmF0dXJlLW9mLWEtZmFrZS10b2tlbg";

// Opened as binary, so that line ends come through unchanged for the count at the end. A file that
// cannot be opened gives an empty string.
std::string read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ScrubFixtures, LauncherLogAndCrashReportGolden) {
    const std::string log =
        "[09:12:01] [main/INFO]: Launching with --username Steve --accessToken\r\n"
        "[09:12:01] [main/INFO]: " + fake_jwt + "\r\n"
        "[09:12:02] [Render thread/INFO]: Reloading ResourceManager: vanilla, file/C:\\Users\\Marta Kowalska\\Pack.zip\n"
        "[09:12:03] [Render thread/ERROR]: Failed at /home/marta/.minecraft/mods/sodium.jar; retry\n";
    // The flag ends one line and its token stands on the next. That second line keeps its time and
    // its newline but loses all between them, the carriage return included. The Windows user name
    // contains a space and is replaced as a whole, while the file name after it stays.
    EXPECT_EQ(scrub_text(log, "/home/marta"),
              "[09:12:01] [main/INFO]: Launching with --username Steve --accessToken\r\n"
              "[09:12:01] <redacted>\n"
              "[09:12:02] [Render thread/INFO]: Reloading ResourceManager: vanilla, file/C:\\Users\\<user>\\Pack.zip\n"
              "[09:12:03] [Render thread/ERROR]: Failed at /home/<user>/.minecraft/mods/sodium.jar; retry\n");

    const std::string report =
        "---- Minecraft Crash Report ----\n"
        "Description: Initializing game\n\n"
        "java.lang.RuntimeException: Could not execute entrypoint stage 'client'\n"
        "\tat C:/Users/Public/Libs/loader.jar\n"
        "\tJVM Flags: 2 total; -Xmx4G -Dsession=" + fake_jwt + "\n"
        "\tLaunched Version: fabric-loader-0.15.11-1.20.1 from c:\\USERS\\marta\\AppData";
    // The shared Public folder is no user name and stays. The Users folder is matched in any case,
    // the session property keeps its name and loses its value, and the missing newline at the end
    // is not added.
    EXPECT_EQ(scrub_text(report, "/home/marta"),
              "---- Minecraft Crash Report ----\n"
              "Description: Initializing game\n\n"
              "java.lang.RuntimeException: Could not execute entrypoint stage 'client'\n"
              "\tat C:/Users/Public/Libs/loader.jar\n"
              "\tJVM Flags: 2 total; -Xmx4G -Dsession=<redacted>\n"
              "\tLaunched Version: fabric-loader-0.15.11-1.20.1 from c:\\USERS\\<user>\\AppData");
}

TEST(ScrubFixtures, RealJavaErrorReportLosesTokenAndUserName) {
    if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17";
    test::TempDir dir;
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before javac reads it. The program writes to address 0, which brings down the JVM itself
    // instead of raising a Java exception.
    std::ofstream(dir.path() / "Crash.java") << R"(
import java.lang.reflect.Field;
public class Crash {
    public static void main(String[] args) throws Exception {
        Field f = sun.misc.Unsafe.class.getDeclaredField("theUnsafe");
        f.setAccessible(true);
        ((sun.misc.Unsafe) f.get(null)).putAddress(0, 42);
    }
})";
    const auto javac = test::fake_game_java_home / "bin" / "javac";
    const auto in_dir = "cd '" + dir.path().string() + "' && ";
    ASSERT_EQ(std::system((in_dir + "'" + javac.string() + "' -nowarn Crash.java 2>/dev/null").c_str()), 0);
    // The working directory, the token argument and the game.dir property all end up in the error
    // report, which gives the scrubber something to remove. %p stands for the process id, unknown
    // here, so the report is found below by the start of its name.
    const std::string run = in_dir + "'" + test::fake_game_java().string() +
                            "' -XX:ErrorFile=hs_err_pid%p.log -XX:-CreateCoredumpOnCrash "
                            "-Dgame.dir=/home/ruvotester/.minecraft Crash --accessToken " + fake_jwt +
                            " >/dev/null 2>&1";
    EXPECT_NE(std::system(run.c_str()), 0);
    std::filesystem::path report;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with("hs_err_pid")) report = entry.path();
    }
    ASSERT_FALSE(report.empty()) << "the JVM wrote no error report";
    const auto original = read_whole(report);
    // Without these two checks, a report that never held the token or the name would pass the
    // searches below for nothing.
    ASSERT_NE(original.find(fake_jwt), std::string::npos);
    ASSERT_NE(original.find("/home/ruvotester"), std::string::npos);
    const auto scrubbed = scrub_text(original, "/home/ruvotester");
    // The first part alone is searched for, so a token removed only in part is noticed too.
    EXPECT_EQ(scrubbed.find("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9"), std::string::npos);
    EXPECT_EQ(scrubbed.find("ruvotester"), std::string::npos);
    EXPECT_NE(scrubbed.find("--accessToken <redacted>"), std::string::npos);
    // Scrubbing may shorten a line but must not join or drop lines, so the report keeps its
    // layout.
    EXPECT_EQ(std::count(scrubbed.begin(), scrubbed.end(), '\n'), std::count(original.begin(), original.end(), '\n'));
}

}  // namespace
}  // namespace ruvo::crash

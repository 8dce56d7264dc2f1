/*
 * Runs the converter as a child process and checks what it leaves behind: the converted folder,
 * the log beside it, the wording of failures, and no process after the time limit. A text file
 * inside the pack tells a fake converter jar how to behave, so a test writes pack and mode, runs,
 * then reads the input folder. The tests on the fixture are skipped without a suitable JDK; the
 * one for the log tail needs no Java.
 */
#include "resource_packs/converter_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/process_watch.hpp"
#include "support/resource_pack_converter/fake_converter.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::converter_run_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// The fake converter run by the machine's Java on an input folder holding one folder pack.
class ConverterRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::have_fake_converter_jdk()) GTEST_SKIP() << "no JDK 17";
    }

    // The first line of the mode names the behaviour, and some modes take a path on a second line,
    // such as hang with its pid file.
    void pack_with_mode(const std::string& mode) const {
        temp.write("input/Pack/pack.mcmeta", R"({"pack":{"pack_format":15}})");
        temp.write("input/Pack/fake-mode.txt", mode);
    }

    Result<void> run(std::chrono::milliseconds limit = converter_time_limit, std::chrono::milliseconds poll = 50ms) {
        return run_resource_pack_converter(test::fake_converter_java().string(), test::fake_converter_jar().jar,
                                           temp / "input", "1.20.1", "1.21.4", limit, poll);
    }

    TempDir temp;
};

TEST_F(ConverterRun, ConvertsInTheInputFolderAndLogsBothStreams) {
    pack_with_mode("convert");
    auto ran = run();
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(TempDir::read(temp / "input" / "Pack_converted" / "converted-by-fake.txt"), "1.20.1 -> 1.21.4");
    const auto log = TempDir::read(temp / "input" / "converter.log");
    EXPECT_NE(log.find("Converting Pack from 1.20.1 to 1.21.4"), std::string::npos) << log;
}

TEST_F(ConverterRun, AFailureQuotesTheLastFiveHundredCharacters) {
    pack_with_mode("fail");
    std::string noise;
    // Rebuilds the 2,000 letters that the failing converter prints. The last 500 begin at index
    // 1500, and 1500 % 26 is 18, so the quoted part starts with an s.
    for (int i = 0; i < 2000; ++i) noise.push_back(static_cast<char>('a' + i % 26));
    auto ran = run();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "ResourcePackConverter failed (1). " + noise.substr(1500));
}

TEST_F(ConverterRun, AHangIsKilledAtTheLimitAndLeavesNoProcess) {
    const auto pid_file = temp / "pid";
    pack_with_mode("hang\n" + pid_file.string());
    // Five seconds give the JVM time to start and write its pid, which is read below; a much
    // shorter limit could end it before the file exists.
    auto ran = run(5000ms);
    ASSERT_FALSE(ran);
    EXPECT_TRUE(ran.error().starts_with("ResourcePackConverter timed out. ")) << ran.error();
    const pid_t pid = std::stoi(TempDir::read(pid_file));
    // With no time allowed, the process has to be gone when the run returns and not a moment
    // later.
    EXPECT_TRUE(test::ends_within(pid, 0ms));
}

TEST_F(ConverterRun, StartFailuresAreWorded) {
    pack_with_mode("convert");
    auto missing_java = run_resource_pack_converter((temp / "no-java").string(), "x.jar", temp / "input", "a", "b");
    ASSERT_FALSE(missing_java);
    EXPECT_EQ(missing_java.error(), "Could not start Java: No such file or directory (os error 2)");
    // The system error is the same as above, but a missing input folder is reported without
    // blaming Java.
    auto no_input = run_resource_pack_converter("java", "x.jar", temp / "missing", "a", "b");
    ASSERT_FALSE(no_input);
    EXPECT_EQ(no_input.error(), "No such file or directory (os error 2)");
}

// The conversion pipeline relies on these shapes of the fake's output.
TEST_F(ConverterRun, TheFakeModesShapeTheOutput) {
    fs::create_directories(temp / "outside");
    // The block mode is handed this path and finds the file already there; it leaves
    // released.started beside it, which is checked at the end.
    temp.write("released", "");
    struct Case {
        std::string mode;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"two-outputs", {"Pack", "Pack_again_converted", "Pack_converted", "converter.log"}},
        {"file-output", {"Pack", "converter.log", "x_converted"}},
        {"link-out\n" + (temp / "outside" / "target").string(), {"Pack", "Pack_converted", "converter.log"}},
        {"block\n" + (temp / "released").string(), {"Pack", "Pack_converted", "converter.log"}},
    };
    for (const Case& c : cases) {
        // Output of the previous case would otherwise show up in the listing.
        fs::remove_all(temp / "input");
        pack_with_mode(c.mode);
        auto ran = run();
        ASSERT_TRUE(ran) << c.mode << ": " << ran.error();
        EXPECT_EQ(test::names_in(temp / "input"), c.entries) << c.mode;
        // The listing shows a link just like a folder, so link-out and block have equal entries
        // and only this check tells them apart.
        EXPECT_EQ(fs::is_symlink(temp / "input" / "Pack_converted"), c.mode.starts_with("link-out")) << c.mode;
    }
    EXPECT_TRUE(fs::exists(temp / "outside" / "target" / "converted-by-fake.txt"));
    EXPECT_TRUE(fs::exists(temp / "released.started"));
}

TEST(ConverterLogTail, KeepsTheTrimmedLastCharacters) {
    TempDir temp;
    struct Case {
        std::string log;
        std::string tail;
    };
    std::string accents;
    // Gives 100 one-byte letters and 500 two-byte ones, 600 characters in 1,100 bytes. A tail of
    // 500 bytes would hold only 250 of the accented letters, so the expected 500 show that
    // characters are counted.
    for (int i = 0; i < 600; ++i) accents += i < 100 ? "a" : "é";
    const Case cases[] = {
        {"  short\n\n", "short"},
        {accents + "\n", [] {
             std::string t;
             for (int i = 0; i < 500; ++i) t += "é";
             return t;
         }()},
        {"bad \xff byte", ""},
    };
    // The byte 0xff cannot occur in UTF-8, so a log that does not decode yields an empty tail,
    // just as a missing one does.
    for (const Case& c : cases) {
        const auto log = temp.write("converter.log", c.log);
        EXPECT_EQ(read_converter_log_tail(log), c.tail);
    }
    EXPECT_EQ(read_converter_log_tail(temp / "missing.log"), "");
}

}  // namespace ruvo::resource_packs::converter_run_test

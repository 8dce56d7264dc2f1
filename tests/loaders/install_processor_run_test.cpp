// One processor run by the machine's Java 17: class path, arguments, working folder, standard
// input, and the failure texts with the tail of its output.

#include "loaders/install_processor_run.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/processor_jars.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::loaders {
namespace {

// Runs small test jars through run_processor and checks either the file they write or the exact
// failure text. SetUp places the jars in Maven layout under a temporary folder, run adds the
// shared folders and variables to each call, and tool builds a Processor whose first argument
// selects what the tool jar does. ProcessorPreparation reuses all of this for steps that must fail
// before Java is launched.
class ProcessorRun : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and keeps the test body from running, so without a JDK
        // no jars are requested.
        if (!testing_jars::have_java17()) GTEST_SKIP() << "no Java 17 JDK";
        const auto& jars = testing_jars::processor_jars();
        temp.write("libraries/ruvo/test/tool/1.0/tool-1.0.jar", jars.tool);
        temp.write("libraries/ruvo/test/upper/1.0/upper-1.0.jar", jars.upper);
        // This jar serves twice: as the class path entry of upper, and as the processor jar that
        // has no manifest.
        temp.write("libraries/ruvo/help/shout/1.0/shout-1.0.jar", jars.shout);
        temp.write("libraries/ruvo/test/nomain/1.0/nomain-1.0.jar", jars.nomain);
        std::filesystem::create_directories(work);
    }

    Result<void> run(const Processor& processor, const std::filesystem::path& java = testing_jars::java17()) {
        return run_processor(java, processor, variables, libraries, work);
    }

    static Processor tool(std::vector<std::string> args) {
        return Processor{.jar = "ruvo.test:tool:1.0", .classpath = {}, .args = std::move(args), .outputs = {}, .sides = {}};
    }

    // Members are initialized in declaration order, and the three below are built from temp, so it
    // must stay first.
    test::TempDir temp;
    std::filesystem::path libraries = temp / "libraries";
    // The space in the name checks that the folder reaches the process in one piece.
    std::filesystem::path work = temp / "work folder";
    InstallerVariables variables{{"OUT", (temp / "out").string()}, {"WORD", "patched"}};
};

TEST_F(ProcessorRun, ClassPathEntriesAreReachable) {
    const Processor upper{.jar = "ruvo.test:upper:1.0", .classpath = {"ruvo.help:shout:1.0"},
                          .args = {"{OUT}/upper.txt", "{WORD}"}, .outputs = {}, .sides = {}};
    const auto ran = run(upper);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(test::TempDir::read(temp / "out/upper.txt"), "PATCHED!");
}

TEST_F(ProcessorRun, RunsInTheWorkFolderWithEmptyInputAndResolvedArguments) {
    // The tool writes its working folder, one read of standard input, and its remaining arguments,
    // one per line. The mappings file does not exist: a bracketed coordinate just becomes a path.
    // The value -1 is Java's end of stream.
    const auto ran = run(tool({"report", "{OUT}/report.txt", "[ruvo.test:mappings:1.0@txt]", "a {WORD} b"}));
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(test::TempDir::read(temp / "out/report.txt"),
              "cwd=" + work.string() + "\nstdin=-1\n" + (libraries / "ruvo/test/mappings/1.0/mappings-1.0.txt").string() +
                  "\na patched b\n");
}

TEST_F(ProcessorRun, FailureQuotesTheLastTwentyLinesStdoutFirst) {
    // The numbers are stdout lines, stderr lines and exit code. Of 40 + 10 lines the last twenty
    // are kept, which leaves out 31 to 40 and err 1 to 10.
    const auto ran = run(tool({"noise", "40", "10", "1"}));
    ASSERT_FALSE(ran);
    std::string expected = "Installer step ruvo.test.Tool failed (exit code: 1):";
    for (int i = 31; i <= 40; ++i) expected += "\nout " + std::to_string(i);
    for (int i = 1; i <= 10; ++i) expected += "\nerr " + std::to_string(i);
    EXPECT_EQ(ran.error(), expected);

    const auto few = run(tool({"noise", "1", "1", "3"}));
    ASSERT_FALSE(few);
    EXPECT_EQ(few.error(), "Installer step ruvo.test.Tool failed (exit code: 3):\nout 1\nerr 1");
}

TEST_F(ProcessorRun, DeathBySignalIsNamed) {
    const auto ran = run(tool({"die"}));
    ASSERT_FALSE(ran);
    // With no output the text still ends in the colon and a line break.
    EXPECT_EQ(ran.error(), "Installer step ruvo.test.Tool failed (killed by signal 9 (SIGKILL)):\n");
}

struct PreparationCase {
    const char* label;
    Processor processor;
    std::string error;  // "@" stands for the libraries folder
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in testing::Test a second
// time beside ProcessorRun.
class ProcessorPreparation : public ProcessorRun, public testing::WithParamInterface<PreparationCase> {};

TEST_P(ProcessorPreparation, FailsBeforeJavaStarts) {
    const auto ran = run(GetParam().processor);
    ASSERT_FALSE(ran);
    std::string expected = GetParam().error;
    // The temporary folder is unknown when the cases are built, so the placeholder is filled here.
    // One replacement is enough, as no case has more than one.
    if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, libraries.string());
    EXPECT_EQ(ran.error(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ProcessorPreparation,
    testing::Values(
        PreparationCase{"BadJarCoordinate", {.jar = "ruvo.test:tool"}, "Invalid processor ruvo.test:tool"},
        PreparationCase{"MissingJar", {.jar = "ruvo.test:gone:1.0"},
                        "@/ruvo/test/gone/1.0/gone-1.0.jar: No such file or directory (os error 2)"},
        PreparationCase{"NoManifest", {.jar = "ruvo.help:shout:1.0"}, "@/ruvo/help/shout/1.0/shout-1.0.jar has no manifest"},
        PreparationCase{"NoMainClass", {.jar = "ruvo.test:nomain:1.0"},
                        "@/ruvo/test/nomain/1.0/nomain-1.0.jar has no Main-Class"},
        PreparationCase{"BadClassPathEntry", {.jar = "ruvo.test:tool:1.0", .classpath = {"ruvo.help:shout:1.0", "x:y"}},
                        "Invalid classpath entry x:y"},
        PreparationCase{"UnknownVariable", {.jar = "ruvo.test:tool:1.0", .args = {"write", "{OUT}/x", "{NOPE}"}},
                        "Unknown installer variable {NOPE}"}),
    [](const testing::TestParamInfo<PreparationCase>& case_info) { return std::string(case_info.param.label); });

TEST_F(ProcessorRun, JavaThatCannotStartIsNamed) {
    // The jar, its main class and the arguments are all good here, so the missing java file is
    // what fails, and the text can already name the main class.
    const auto ran = run(tool({"write", "{OUT}/x", "y"}), temp / "no-java/bin/java");
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "Could not start Java for the ruvo.test.Tool installer step: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ruvo::loaders

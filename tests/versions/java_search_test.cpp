// The Java search against fake `java` scripts in a test folder (real processes with chosen
// banners), the machine's own Java 17, and the id and record rules for the major.

#include "versions/java/java_search.hpp"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "java_test_support.hpp"
#include "published_fixtures.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"
#include "versions/java/java_major.hpp"
#include "versions/java/java_probe.hpp"
#include "versions/java/java_resolve.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;
using java_testing::confined_java_search;
using java_testing::fake_java_home;
using java_testing::jvm_banner;
using java_testing::write_fake_java;

TEST(RequiredJavaMajor, FollowsTheIdRules) {
    // An id that matches no known shape falls to 8: the loader id gets 8 although it ends in
    // 1.21.1, and so does the empty id. Year ids such as 26.1 and 26w05a give 25, while 25.1 and
    // 24w14a still fall to 8.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"1.21.4", 21}, {"1.20.5", 21}, {"1.20.5-rc1", 21}, {"1.20.6", 17}, {"1.20.1", 17}, {"1.18.2", 17},
        {"1.17.1", 16}, {"1.16.5", 8},  {"1.2", 8},         {"26.1", 25},   {"26w05a", 25}, {"24w14a", 8},
        {"25.1", 8},    {"fabric-loader-0.16.9-1.21.1", 8}, {"", 8},        {"+27.1", 25},
    };
    for (const auto& [id, major] : cases) EXPECT_EQ(required_java_major(id), major) << id;
}

TEST(RequiredJavaMajor, RecordsRaiseLowMajorsAndFallBackToTheirOwnId) {
    VersionDetails details;
    details.id = "anything";
    // A record's own major is used but never below 8, so 5 becomes 8. Without a `java_version` the
    // record's id decides, hence 21 for 1.21.1 below.
    details.java_version = JavaVersionRef{.component = "jre-legacy", .major_version = 5};
    EXPECT_EQ(record_java_major(details), 8u);
    details.java_version.reset();
    details.id = "1.21.1";
    EXPECT_EQ(record_java_major(details), 21u);
}

TEST(RequiredJavaMajor, StoredRecordsAnswerForTheirIdAndBrokenOnesFallBack) {
    test::TempDir temp;
    test::RecordingAppHandle app(temp.path());
    temp.write("versions/custom/custom.json", test::read_published_fixture("mojang/versions/26.2.json"));
    EXPECT_EQ(local_required_java_major(app, "custom"), 25u) << "the record's javaVersion, not the id rule";
    temp.write("versions/1.21.4/1.21.4.json", "{not json");
    EXPECT_EQ(local_required_java_major(app, "1.21.4"), 21u);
    // The result is 8 and not the 17 that a plain 1.20.1 would give, because the whole text goes
    // through the id rule and matches no known shape.
    EXPECT_EQ(local_required_java_major(app, "../1.20.1"), 8u) << "an unsafe id reads nothing";
    // A handle without a data folder has no record to read, so the id rule answers: 1.18.2 gives
    // 17.
    test::RecordingAppHandle homeless;
    EXPECT_EQ(local_required_java_major(homeless, "1.18.2"), 17u);
}

TEST(JavaVersionBanner, ReadsTheMajorAndTheBuildWidth) {
    struct Case {
        std::string err;
        std::string out;
        std::optional<JavaProbe> expected;
    };
    // The old scheme puts the major second, so 1.8.0_402 is 8, while 17.0.10 is 17. The version
    // must stand in closed quotes and its major must be a plain number, which rules out 21-ea.
    // Lines before the version line are skipped, standard output serves when stderr is empty, and
    // a banner without the 64-Bit words counts as 32-bit.
    const Case cases[] = {
        {jvm_banner("1.8.0_402"), "", JavaProbe{8, true}},
        {jvm_banner("17.0.10"), "", JavaProbe{17, true}},
        {jvm_banner("21"), "", JavaProbe{21, true}},
        {jvm_banner("21-ea"), "", std::nullopt},
        {jvm_banner("22.0.1", false), "", JavaProbe{22, false}},
        {"", "openjdk version \"11.0.2\"\r\nOpenJDK 64-Bit Server VM\r\n", JavaProbe{11, true}},
        {"Picked up JAVA_TOOL_OPTIONS\njava version \"1.7.0\"\n", "", JavaProbe{7, false}},
        {"openjdk version \"17", "", std::nullopt},
        {"version 17\n", "", std::nullopt},
        {"openjdk version \"\"\n", "", std::nullopt},
        {"openjdk version \"1.\"\n", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_java_version_banner(c.err, c.out), c.expected) << c.err << c.out;
}

// The first argument is the installed major, the second the required one. A newer Java serves an
// older need only up to 25; from 26 on it serves only needs of 26 or more, so 26 fails for 21 but
// 27 passes for 26.
TEST(JavaCompatibility, NewerMajorsServeUntilTheYearVersionBoundary) {
    EXPECT_TRUE(is_compatible_java_major(21, 21));
    EXPECT_TRUE(is_compatible_java_major(25, 17));
    EXPECT_FALSE(is_compatible_java_major(26, 21));
    EXPECT_TRUE(is_compatible_java_major(27, 26));
    EXPECT_FALSE(is_compatible_java_major(17, 21));
}

class JavaSearchTest : public test::TempDirTest {
protected:
    fs::path jvm() const { return temp / "jvm"; }
};

TEST_F(JavaSearchTest, ProbesFakeJavasAndTheMachinesJava17) {
    const auto java8 = fake_java_home(jvm(), "java8", "1.8.0_402");
    const auto early = fake_java_home(jvm(), "early", "21-ea");
    const auto narrow = fake_java_home(jvm(), "narrow", "17.0.2", false);
    EXPECT_EQ(probe_java_version(java8.string()), (JavaProbe{8, true}));
    EXPECT_EQ(probe_java_version(early.string()), std::nullopt);
    EXPECT_EQ(probe_java_version(narrow.string()), (JavaProbe{17, false}));
    EXPECT_EQ(probe_java_version((temp / "missing" / "java").string()), std::nullopt);
    const fs::path system17 = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";
    // Checks a real JVM's banner where this package is installed; elsewhere the fakes above carry
    // the test.
    if (fs::exists(system17)) {
        EXPECT_EQ(probe_java_version(system17.string()), (JavaProbe{17, true}));
    }
}

TEST_F(JavaSearchTest, AHangingJavaIsCutByTheTimeLimit) {
    // The extra shell text runs before the banner is printed, so the script is still silent when
    // the 300 ms run out. The 60 second bound is generous for a slow machine yet far below the 600
    // second sleep, so waiting for the script to end would fail.
    const auto hang = write_fake_java(jvm() / "hang" / "bin" / "java", jvm_banner("17.0.1"), "sleep 600");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_java_version(hang.string(), {.time_limit = std::chrono::milliseconds(300)}), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(JavaSearchTest, ACachedProbeRunsOnceUntilTheFileChanges) {
    const fs::path runs = temp / "runs";
    // Each start of the script appends one line to `runs`, so the file counts real processes and
    // not calls to the probe.
    const std::string count = "echo run >> " + runs.string();
    const auto java = write_fake_java(jvm() / "counted" / "bin" / "java", jvm_banner("19.0.1"), count);
    EXPECT_EQ(probe_java_version(java.string()), (JavaProbe{19, true}));
    EXPECT_EQ(probe_java_version(java.string()), (JavaProbe{19, true}));
    EXPECT_EQ(test::TempDir::read(runs), "run\n");
    // Both banners have the same length, so the trailing shell comment is what changes the file's
    // size. The change then shows even if the two writes carry the same timestamp.
    write_fake_java(java, jvm_banner("20.0.2"), count + " # longer now");
    EXPECT_EQ(probe_java_version(java.string()), (JavaProbe{20, true}));
    EXPECT_EQ(test::TempDir::read(runs), "run\nrun\n");
}

TEST_F(JavaSearchTest, CandidatesComeFromEveryPlaceSortedWithoutRepeats) {
    const auto zulu = fake_java_home(jvm(), "zulu-21", "21.0.3");
    const auto adopt = fake_java_home(jvm(), "adopt-17", "17.0.9");
    // A vendor sub-folder without `bin/java` must not become a candidate.
    temp.write("jvm/no-java/readme", "x");
    const auto game = fake_java_home(temp / "mc" / "runtime" / "java-runtime-delta" / "linux", "java-runtime-delta",
                                     "21.0.5");
    auto search = confined_java_search(jvm(), temp / "mc");
    // JAVA_HOME names a home that the vendor folder also yields. Both spell the path alike, so it
    // is listed once.
    search.java_home = jvm() / "zulu-21";
    EXPECT_EQ(find_java_candidates(search),
              (std::vector<std::string>{adopt.string(), zulu.string(), game.string()}));
    // Paths are compared as text, without normalizing: `jvm/./zulu-21` and `jvm/zulu-21` are the
    // same folder but count as two, making four candidates.
    search.java_home = temp / "jvm" / "." / "zulu-21";
    EXPECT_EQ(find_java_candidates(search).size(), 4u) << "another spelling of JAVA_HOME stands twice";
}

TEST_F(JavaSearchTest, TheBareJavaIsTriedOnPathAndSortsLast) {
    auto search = confined_java_search(jvm());
    fake_java_home(jvm(), "a", "17.0.1");
    // The helper clears this name to keep PATH out of the search; setting it again lets the
    // machine's own Java in, so the test depends on one being installed.
    search.bare_java = "java";
    const auto found = find_java_candidates(search);
    if (!fs::exists("/usr/bin/java")) GTEST_SKIP() << "no java on PATH";
    ASSERT_EQ(found.size(), 2u);
    // Absolute paths begin with a slash, which sorts before the letter j, so the bare name ends up
    // behind them.
    EXPECT_EQ(found.back(), "java");
}

TEST_F(JavaSearchTest, ChoiceSkips32BitAndPrefersExactThenTheLowestCompatible) {
    const auto java22 = fake_java_home(jvm(), "a-22", "22.0.1");
    const auto java17_32 = fake_java_home(jvm(), "b-17", "17.0.4", false);
    const auto java25 = fake_java_home(jvm(), "c-25", "25");
    const auto java26 = fake_java_home(jvm(), "d-26", "26");
    const auto candidates = find_java_candidates(confined_java_search(jvm()));
    EXPECT_EQ(choose_java_candidate(candidates, 17, true), std::nullopt) << "32-bit is never chosen";
    EXPECT_EQ(choose_java_candidate(candidates, 21, true), std::nullopt);
    // Without the exact flag, 22 and 25 can both serve 21 and the lower one wins; 26 is past the
    // boundary and drops out.
    EXPECT_EQ(choose_java_candidate(candidates, 21, false), (JavaCandidate{java22.string(), 22}));
    EXPECT_EQ(choose_java_candidate(candidates, 25, true), (JavaCandidate{java25.string(), 25}));
    EXPECT_EQ(choose_java_candidate(candidates, 26, false), (JavaCandidate{java26.string(), 26}));
    // No required major is involved here, so the boundary does not apply and 26 wins.
    EXPECT_EQ(detect_newest_java(candidates), (JavaCandidate{java26.string(), 26}));
}

TEST_F(JavaSearchTest, RuntimeFoldersHoldJavaDirectlyOrInTheNewestSubFolder) {
    fake_java_home(temp / "rt", "jdk-21.0.3", "21.0.3");
    const auto newest = fake_java_home(temp / "rt", "jdk-21.0.5", "21.0.5");
    EXPECT_EQ(find_java_in_dir(temp / "rt"), newest);
    // Adds `bin/java` to the folder itself, which now wins over the versioned sub-folders that
    // answered before.
    const auto direct = write_fake_java(temp / "rt" / "bin" / "java", jvm_banner("21"));
    EXPECT_EQ(find_java_in_dir(temp / "rt"), direct);
    EXPECT_EQ(find_java_in_dir(temp / "none"), std::nullopt);
}

class JavaResolutionTest : public test::TempDirTest {
protected:
    fs::path jvm() const { return temp / "jvm"; }
    test::RecordingAppHandle app{temp / "appdata"};

    // Gives either the chosen Java or an error text. The search covers only `jvm()`, while the
    // launcher's own runtimes are looked up under the app's data folder.
    Result<JavaChoice> resolve(const settings::Settings& settings, std::uint32_t required) {
        return resolve_configured_java(app, settings, required, confined_java_search(jvm()));
    }
};

TEST_F(JavaResolutionTest, TheLaunchersOwnRuntimeComesBeforeTheMachine) {
    fake_java_home(jvm(), "sys-21", "21.0.1");
    // Own runtimes lie in `runtime/java-<major>`, with the unpacked JDK one folder deeper. Both
    // Javas are an exact 21, so only the order of the places decides.
    const auto local = fake_java_home(temp / "appdata" / "runtime" / "java-21", "jdk-21.0.5+11-jre", "21.0.5");
    EXPECT_EQ(resolve({}, 21), (JavaChoice{local.string(), "local", 21}));
}

TEST_F(JavaResolutionTest, AutoTakesOnlyTheExactMajorAndOtherwiseAsksForADownload) {
    // Java 22 could run a version that needs 21, but Auto does not settle for it. The error
    // carries the major to download after the colon.
    const auto java22 = fake_java_home(jvm(), "sys-22", "22.0.1");
    auto choice = resolve({}, 21);
    ASSERT_FALSE(choice);
    EXPECT_EQ(choice.error(), "NEEDS_DOWNLOAD:21");
    settings::Settings chosen;
    // An explicit major replaces the required one as the target, so the same Java 22 is now an
    // exact match.
    chosen.java_major_version = 22;
    EXPECT_EQ(resolve(chosen, 21), (JavaChoice{java22.string(), "system", 22}));
}

TEST_F(JavaResolutionTest, SettingsAndTheConfiguredExecutableAreChecked) {
    const auto java17 = fake_java_home(jvm(), "j17", "17.0.9");
    const auto java26 = fake_java_home(jvm(), "j26", "26");
    const auto java21_32 = fake_java_home(jvm(), "j21-32", "21.0.2", false);
    // This script starts and exits normally but prints no version, unlike a path that does not
    // exist.
    const auto broken = write_fake_java(jvm() / "broken" / "bin" / "java", "no banner at all\n");
    struct Case {
        std::optional<std::string> executable;
        std::optional<std::uint32_t> major;
        Result<JavaChoice> expected;
    };
    const std::string missing = (temp / "nowhere" / "java").string();
    // All cases need Java 21. The major setting is checked before the executable, so the first
    // case complains about the setting, not the path. Surrounding spaces are trimmed, and a blank
    // path counts as Auto, which finds no 64-bit Java 21 here. Java 26 is refused by default but
    // accepted once the major is set to 26, and a 32-bit Java is accepted when configured by hand
    // although the search never picks one.
    const Case cases[] = {
        {java17.string(), 17, fail("Settings → Java version is set to Java 17, but this Minecraft version requires "
                                   "Java 21+.\nChoose Auto or Java 21 in Settings.")},
        {"  " + missing + " ", std::nullopt,
         fail("Configured Java path does not exist:\n" + missing + "\n\nCheck Settings → Java.")},
        // j26 lies in the working folder, where a relative path is never looked up.
        {"j26/bin/java", 26, fail("Configured Java path does not exist:\nj26/bin/java\n\nCheck Settings → Java.")},
        {broken.string(), std::nullopt,
         fail("Configured Java executable could not be started or its version could not be read:\n" +
              broken.string())},
        {java17.string(), std::nullopt,
         fail("Configured Java 17 is too old for this Minecraft version (requires Java 21+).")},
        {java26.string(), std::nullopt,
         fail("Configured Java 26 is not compatible with this Minecraft version (requires Java 21; Java 26+ cannot "
              "run MC 26.x).")},
        {java26.string(), 26, JavaChoice{java26.string(), "manual", 26}},
        {java21_32.string(), std::nullopt, JavaChoice{java21_32.string(), "manual", 21}},
        {"   ", std::nullopt, fail("NEEDS_DOWNLOAD:21")},
    };
    // Makes `j26/bin/java` a file that really exists relative to the working folder; otherwise its
    // error would prove nothing about relative paths. The fake homes above have already created
    // the folder.
    const test::ScopedWorkingFolder in_jvm(jvm());
    for (const Case& c : cases) {
        settings::Settings settings;
        settings.java_executable = c.executable;
        settings.java_major_version = c.major;
        EXPECT_EQ(resolve(settings, 21), c.expected) << c.executable.value_or("-");
    }
}

TEST_F(JavaResolutionTest, ServerJavaWordsAMissingRuntimeForTheServer) {
    // Points the user's folders into the test folder, so lookups under them do not reach the real
    // user's files.
    const test::ScopedEnvSet home{{"APPDATA", (temp / "roaming").c_str()}, {"HOME", temp.path().c_str()}};
    auto server = resolve_server_java(app, 21, confined_java_search(jvm()));
    ASSERT_FALSE(server);
    // For a server the missing runtime is worded for the user instead of returned as the
    // `NEEDS_DOWNLOAD:21` code.
    EXPECT_EQ(server.error(), "Java 21 is required for this server. Install that Java version or choose its "
                              "executable in Settings → Java, then retry.");
    // Installed only after the failed call: the next call searches again and finds it, so a
    // failure is not remembered.
    const auto java21 = fake_java_home(jvm(), "j21", "21.0.1");
    EXPECT_EQ(resolve_server_java(app, 21, confined_java_search(jvm())), java21.string());
}

}  // namespace
}  // namespace ruvo::versions

// The argument list of a published version record starts a real Java: a javac-compiled game
// entry point that prints what it was given, with a library reached through the class path.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "launch/basics/classpath.hpp"
#include "launch/basics/launch_arguments.hpp"
#include "platform/process_output.hpp"
#include "support/temp_dir.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {
namespace {

using namespace std::chrono_literals;

// The fixture takes java, javac and jar from the bin folder below this path. Without javac there
// the tests are skipped instead of failing, while a folder that has javac but no jar fails in
// SetUp.
const std::filesystem::path java17_home = "/usr/lib/jvm/java-17-openjdk-amd64";

// An empty string means success, so callers compare the result with "" and a mismatch prints the
// reason by itself. A tool that could not be run to its end gives the runner's error text, and one
// that ended with a failing status gives that status followed by what it wrote to stderr.
std::string run_jdk_tool(const std::filesystem::path& tool, std::vector<std::string> args) {
    auto ran = platform::run_to_completion(platform::Command{.program = tool.string(), .args = std::move(args)},
                                           platform::RunOptions{.time_limit = 120s});
    if (!ran) return ran.error();
    if (!ran->status.is_success()) return ran->status.text() + ": " + ran->err;
    return {};
}

// A library jar under libraries/ and a client jar whose net.minecraft.client.main.Main prints
// the library's greeting, then every argument on a line of its own.
class GameStartFixture : public ::testing::Test {
protected:
    // The library is compiled first because Main calls Greeting, and the two go to separate class
    // folders so that the client jar holds no copy of Greeting. The greeting can then reach the
    // output only through a library jar on the class path. Each ASSERT leaves SetUp at the first
    // failed step, and GoogleTest then does not run the test body.
    void SetUp() override {
        if (!std::filesystem::exists(java17_home / "bin" / "javac")) GTEST_SKIP() << "no Java 17 JDK";
        folder.write("src/org/example/Greeting.java",
                     "package org.example; public class Greeting { public static String text() { return \"hello from the class path\"; } }");
        folder.write("src/net/minecraft/client/main/Main.java",
                     "package net.minecraft.client.main;\n"
                     "public class Main { public static void main(String[] args) {\n"
                     "  System.out.println(org.example.Greeting.text());\n"
                     "  for (String a : args) System.out.println(a);\n"
                     "} }\n");
        const auto javac = java17_home / "bin" / "javac", jar = java17_home / "bin" / "jar";
        ASSERT_EQ(run_jdk_tool(javac, {"-d", (folder / "lib-classes").string(), (folder / "src/org/example/Greeting.java").string()}), "");
        ASSERT_EQ(run_jdk_tool(javac, {"-cp", (folder / "lib-classes").string(), "-d", (folder / "game-classes").string(),
                                   (folder / "src/net/minecraft/client/main/Main.java").string()}),
                  "");
        std::filesystem::create_directories(library_jar.parent_path());
        std::filesystem::create_directories(client_jar.parent_path());
        // With -C the tool changes into the class folder and packs ".", so entries begin at org/
        // and net/ as the package names demand. Packed from outside, they would begin with the
        // class folder's name and Java would not find the classes.
        ASSERT_EQ(run_jdk_tool(jar, {"cf", library_jar.string(), "-C", (folder / "lib-classes").string(), "."}), "");
        ASSERT_EQ(run_jdk_tool(jar, {"cf", client_jar.string(), "-C", (folder / "game-classes").string(), "."}), "");
    }

    // A Java that could not be run to its end is reported as an exit with status -1 and the
    // runner's error in err. Tests therefore read status and err the same way for a failed start
    // and a refused command line.
    platform::CapturedOutput start_java(const std::vector<std::string>& arguments) {
        auto ran = platform::run_to_completion(
            platform::Command{.program = (java17_home / "bin" / "java").string(), .args = arguments, .working_folder = folder.path()},
            platform::RunOptions{.time_limit = 120s});
        if (!ran) return platform::CapturedOutput{.status = platform::ExitStatus::exited(-1), .err = ran.error()};
        return *ran;
    }

    // Must stay declared before the two jar paths, whose initializers read it; members are
    // initialized in declaration order.
    test::TempDir folder;
    // Follows the Maven layout for org.example:greeting:1.0: group as folders, then artifact,
    // version, and artifact-version.jar.
    std::filesystem::path library_jar = folder / "libraries/org/example/greeting/1.0/greeting-1.0.jar";
    std::filesystem::path client_jar = folder / "versions/26.2/26.2.jar";
};

TEST_F(GameStartFixture, TheListBuiltFor262AtJava17StartsJava17) {
    const auto record = versions::read_version_details(
        test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / "mojang/versions/26.2.json"));
    ASSERT_TRUE(record) << record.error();
    const auto resolved = build_classpath({{library_jar, "org.example:greeting:1.0"}, {client_jar, std::nullopt}});
    const LaunchArgumentInputs inputs{.version = *record,
                                      .game_dir = folder.path(),
                                      .assets_root = folder / "assets",
                                      .natives_dir = folder / "natives/26.2",
                                      .classpath = join_classpath(resolved.entries),
                                      .player_name = "Steve",
                                      .player_uuid = "0123456789abcdef0123456789abcdef",
                                      .access_token = "secret-token",
                                      .ram_gb = 2,
                                      .mods_folder = std::nullopt,
                                      .java_major = 17,
                                      .custom_jvm_args = std::nullopt,
                                      .loader_jvm_entries = {},
                                      .library_dir = folder / "libraries"};
    std::vector<std::string> log;
    const auto arguments = build_launch_arguments(inputs, log);
    // The whole log is compared, so this flag must be the one and only entry dropped.
    EXPECT_EQ(log, (std::vector<std::string>{"  Skipped incompatible JVM arg (Java 17): --sun-misc-unsafe-memory-access=allow"}));

    const auto game = start_java(arguments);
    EXPECT_TRUE(game.status.is_success()) << game.status.text() << "\n" << game.err;
    EXPECT_EQ(game.err.find("Unrecognized option"), std::string::npos) << game.err;
    // The output opens with the greeting and goes straight on to the game arguments, which shows
    // that Java took the memory options, JVM arguments and main class for itself.
    const std::string expected_start = "hello from the class path\n--username\nSteve\n--version\n26.2\n--gameDir\n" +
                                       folder.path().string() + "\n";
    EXPECT_TRUE(game.out.starts_with(expected_start)) << game.out;
    EXPECT_NE(game.out.find("--uuid\n01234567-89ab-cdef-0123-456789abcdef\n"), std::string::npos) << game.out;
    EXPECT_TRUE(game.out.ends_with("--versionType\nrelease\n")) << game.out;
    EXPECT_EQ(game.out.find("--demo"), std::string::npos) << "feature entries stay out";

    // Without the flag limits the same list does not start on Java 17.
    auto unfiltered_inputs = inputs;
    // Only the list is built for Java 24, which keeps the flag; start_java still runs Java 17, so
    // its refusal shows that the first start depended on the flag being dropped.
    unfiltered_inputs.java_major = 24;
    std::vector<std::string> unfiltered_log;
    const auto refused = start_java(build_launch_arguments(unfiltered_inputs, unfiltered_log));
    EXPECT_FALSE(refused.status.is_success());
    EXPECT_NE(refused.err.find("Unrecognized option: --sun-misc-unsafe-memory-access=allow"), std::string::npos) << refused.err;
}

// The player's text holds no class path and replaces the record's JVM arguments, among them the
// record's own -cp. Java finds Main and Greeting only if the builder adds the class path back.
TEST_F(GameStartFixture, ThePlayersJvmTextStillFindsTheMainClass) {
    const auto record = versions::read_version_details(
        test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / "mojang/versions/1.20.1.json"));
    ASSERT_TRUE(record) << record.error();
    const LaunchArgumentInputs inputs{.version = *record,
                                      .game_dir = folder.path(),
                                      .assets_root = folder / "assets",
                                      .natives_dir = folder / "natives/1.20.1",
                                      .classpath = join_classpath({library_jar, client_jar}),
                                      .player_name = "Alex",
                                      .player_uuid = "u",
                                      .access_token = "t",
                                      .ram_gb = 2,
                                      .mods_folder = std::nullopt,
                                      .java_major = 17,
                                      .custom_jvm_args = "-XX:+UseG1GC\n-Dplayer.choice=1",
                                      .loader_jvm_entries = {},
                                      .library_dir = folder / "libraries"};
    std::vector<std::string> log;
    const auto game = start_java(build_launch_arguments(inputs, log));
    EXPECT_TRUE(game.status.is_success()) << game.status.text() << "\n" << game.err;
    EXPECT_TRUE(game.out.starts_with("hello from the class path\n--username\nAlex\n")) << game.out;
}

}  // namespace
}  // namespace ruvo::launch

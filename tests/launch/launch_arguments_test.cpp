// The command line after the Java executable: order, placeholders, rules, the player's own JVM
// text, the Java flag limits, and the natives layout.

#include "launch/basics/launch_arguments.hpp"

#include <gtest/gtest.h>

namespace ruvo::launch {
namespace {

using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// Has one text of game arguments and no arguments lists, which makes the builder supply its own
// JVM defaults. The double space checks that splitting leaves no empty argument between Steve and
// --uuid.
versions::VersionDetails legacy_record() {
    versions::VersionDetails version;
    version.id = "1.8.9";
    version.type = "release";
    version.asset_index.id = "1.8";
    version.main_class = "net.minecraft.client.main.Main";
    version.minecraft_arguments = "--username ${auth_player_name}  --uuid ${auth_uuid}";
    return version;
}

// Takes the JVM list first, while versions::Arguments is filled with the game list first. The
// legacy game text remains in the record but is not used once the lists are present: with both
// lists empty, no --username comes out.
versions::VersionDetails modern_record(std::vector<Json> jvm, std::vector<Json> game) {
    versions::VersionDetails version = legacy_record();
    version.arguments = versions::Arguments{std::move(game), std::move(jvm)};
    return version;
}

LaunchArgumentInputs inputs_for(const versions::VersionDetails& version) {
    return LaunchArgumentInputs{.version = version,
                                .game_dir = "/games/main",
                                .assets_root = "/data/assets",
                                .natives_dir = "/data/natives/v",
                                .classpath = "/l/a.jar:/v/client.jar",
                                .player_name = "Steve",
                                .player_uuid = "0123456789abcdef0123456789abcdef",
                                .access_token = "token",
                                .ram_gb = 4,
                                .mods_folder = std::nullopt,
                                .java_major = 17,
                                .custom_jvm_args = std::nullopt,
                                .loader_jvm_entries = {},
                                .library_dir = "/data/libraries"};
}

// Fixes the order of the whole list: memory options, JVM arguments, main class, game arguments.
// The five defaults are the three -D options, -cp and the class path.
TEST(LaunchArgumentList, ALegacyRecordGetsTheFiveDefaultsAndItsGameText) {
    const auto version = legacy_record();
    std::vector<std::string> log;
    EXPECT_EQ(build_launch_arguments(inputs_for(version), log),
              (Strings{"-Xmx4G", "-Xms512M", "-Djava.library.path=/data/natives/v", "-Dminecraft.launcher.brand=RUVO",
                       "-Dminecraft.launcher.version=1.0", "-cp", "/l/a.jar:/v/client.jar",
                       "net.minecraft.client.main.Main", "--username", "Steve", "--uuid",
                       "01234567-89ab-cdef-0123-456789abcdef"}));
    EXPECT_TRUE(log.empty());
}

// An empty JVM list leaves out even the natives folder and class path, so the memory options, the
// mods folder and the main class are all that remains. Amounts of 0 and 1 are raised to 2, and 6
// passes unchanged.
TEST(LaunchArgumentList, MemoryIsAtLeastTwoGigabytesAndTheModsFolderFollowsIt) {
    const auto version = modern_record({}, {});
    for (const auto& [ram, option] : {std::pair{0U, "-Xmx2G"}, {1U, "-Xmx2G"}, {2U, "-Xmx2G"}, {6U, "-Xmx6G"}}) {
        auto inputs = inputs_for(version);
        inputs.ram_gb = ram;
        inputs.mods_folder = "/games/mods dir";
        std::vector<std::string> log;
        EXPECT_EQ(build_launch_arguments(inputs, log),
                  (Strings{option, "-Xms512M", "-Dfabric.modsFolder=/games/mods dir", "net.minecraft.client.main.Main"}))
            << ram;
    }
}

// The session carries the UUID without hyphens, whereas ${auth_uuid} is filled with the hyphenated
// form.
TEST(LaunchArgumentList, TheOldestRecordsGetTheirSessionFilledIn) {
    auto version = legacy_record();
    version.minecraft_arguments = "${auth_player_name} ${auth_session}";
    std::vector<std::string> log;
    const auto arguments = build_launch_arguments(inputs_for(version), log);
    EXPECT_EQ(Strings(arguments.end() - 2, arguments.end()),
              (Strings{"Steve", "token:token:0123456789abcdef0123456789abcdef"}));
}

// Hyphens are removed before the length is counted: the third text has 34 characters, 32 without
// its two leading hyphens, and is grouped as 8-4-4-4-12. The second has 31 and comes back
// unchanged.
TEST(LaunchArgumentUuid, OnlyThirtyTwoAsciiCharactersAreHyphenated) {
    EXPECT_EQ(hyphenated_uuid("01234567-89ab-cdef-0123-456789abcdef"), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(hyphenated_uuid("0123456789abcdef0123456789abcde"), "0123456789abcdef0123456789abcde");
    EXPECT_EQ(hyphenated_uuid("--0123456789abcdef0123456789abcdef"), "01234567-89ab-cdef-0123-456789abcdef");
}

// The last rule that applies decides: allow followed by disallow for linux refuses, and the
// reverse order allows. When rules exist but none applies, the answer is no, while an empty list
// allows. Features count as switched off, so a rule asking for false applies and one asking for
// true does not. The expected values hold for Linux.
TEST(LaunchArgumentRules, DecideAsTheRecordsMeanOnThisSystem) {
    struct Case {
        const char* rules;
        bool allowed;
    } cases[] = {
        {R"([])", true},
        {R"([{"action":"allow","os":{"name":"linux"}}])", true},
        {R"([{"action":"allow","os":{"name":"windows"}}])", false},
        {R"([{"action":"allow","os":{"name":"osx"}}])", false},
        {R"([{"action":"allow","os":{"arch":"x86"}}])", false},
        {R"([{"action":"allow","os":{"name":7,"version":"^10\\."}}])", true},
        {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", false},
        {R"([{"action":"allow","features":{"is_demo_user":false}}])", true},
        {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", false},
        {R"([{"action":"disallow","os":{"name":"linux"}},{"action":"allow"}])", true},
        {R"([{"os":{"name":"linux"}}])", true},     // an action that is no string allows
        {R"([{"action":"deny"}])", false},
        {R"(["not an object"])", true},
        {R"({"action":"deny"})", true},             // rules that are no list
    };
    for (const Case& c : cases) EXPECT_EQ(rules_allow(Json::parse(c.rules)), c.allowed) << c.rules;
}

// The guarded --demo is refused, while --width and the width 1280 are kept and the 3 beside them
// is dropped for not being a string. The bare number, the null, the nested list and the object
// without a value add nothing.
TEST(LaunchArgumentRules, GuardedGameEntriesAndOddValuesAreHandledByKind) {
    const auto version = modern_record(
        {}, {Json("--width-check"),
             Json::parse(R"({"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],"value":["--demo"]})"),
             Json::parse(R"({"rules":[{"action":"allow","features":{"x":false}}],"value":["--width","${resolution_width}",3]})"),
             Json::parse(R"({"value":"--plain"})"), Json(5), Json(nullptr), Json::parse(R"([["--nested"]])"),
             Json::parse(R"({"rules":[]})")});
    std::vector<std::string> log;
    const auto arguments = build_launch_arguments(inputs_for(version), log);
    EXPECT_EQ(Strings(arguments.begin() + 3, arguments.end()), (Strings{"--width-check", "--width", "1280", "--plain"}));
}

TEST(LaunchArgumentPlaceholders, AreFilledInOnePassAndUnknownOnesStay) {
    const PlaceholderMap map{{"${a}", "${b}"}, {"${b}", "B"}};
    // ${a} becomes ${b} and is not looked at again, ${c} has no entry, and the last ${b lacks its
    // closing brace, so all three remain in the result.
    EXPECT_EQ(substitute_placeholders("x${a}y${b}${c}$${b", map), "x${b}yB${c}$${b");
    // No key matches at the first ${, so the scan moves on and still finds the complete ${b}
    // inside.
    EXPECT_EQ(substitute_placeholders("${a${b}", map), "${aB");

    auto version = modern_record({Json("-Dsep=${classpath_separator}"), Json("-Dcp=${classpath}")},
                                 {Json("--gameDir"), Json("${game_directory}"), Json("--quickPlayPath"), Json("${quickPlayPath}")});
    auto inputs = inputs_for(version);
    inputs.game_dir = "/games/${classpath}";
    std::vector<std::string> log;
    EXPECT_EQ(build_launch_arguments(inputs, log),
              (Strings{"-Xmx4G", "-Xms512M", "-Dsep=:", "-Dcp=/l/a.jar:/v/client.jar", "net.minecraft.client.main.Main",
                       "--gameDir", "/games/${classpath}", "--quickPlayPath", "${quickPlayPath}"}));
}

// The player's text is split at blanks and line ends and keeps its placeholders unfilled, while
// loader entries are filled and rule-checked. The class path is added at the end unless the text
// brings its own, as -cp or --class-path=. With no text, or blanks only, the record's list is used
// and the loader entries do not appear.
TEST(LaunchArgumentPlayerText, ReplacesTheVersionsJvmArgumentsButKeepsTheClassPath) {
    const auto version = modern_record({Json("-Dversion.own=1"), Json("-cp"), Json("${classpath}")}, {});
    auto inputs = inputs_for(version);
    inputs.loader_jvm_entries = {Json("-Dloader=${version_name}"),
                                 Json::parse(R"({"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"-Dmac"})")};
    struct Case {
        std::optional<std::string> text;
        Strings jvm;
    } cases[] = {
        {"  -Dfirst=${version_name}\n\t-XX:+UseG1GC  \n", {"-Dfirst=${version_name}", "-XX:+UseG1GC", "-Dloader=1.8.9", "-cp", "/l/a.jar:/v/client.jar"}},
        {"-cp /mine.jar -Dx", {"-cp", "/mine.jar", "-Dx", "-Dloader=1.8.9"}},
        {"--class-path=/mine.jar", {"--class-path=/mine.jar", "-Dloader=1.8.9"}},
        {" \u3000\n ", {"-Dversion.own=1", "-cp", "/l/a.jar:/v/client.jar"}},  // blanks only: absent
        {std::nullopt, {"-Dversion.own=1", "-cp", "/l/a.jar:/v/client.jar"}},
    };
    for (const Case& c : cases) {
        inputs.custom_jvm_args = c.text;
        std::vector<std::string> log;
        const auto arguments = build_launch_arguments(inputs, log);
        // Cuts off the two memory options in front and the main class, which is last because the
        // game list is empty.
        EXPECT_EQ(Strings(arguments.begin() + 2, arguments.end() - 1), c.jvm) << c.text.value_or("(none)");
    }
}

// The limits are ranges of Java versions: the memory-access flag is refused at 21 and 26 but kept
// at 24, and MaxPermSize is kept at 7 and refused at 8.
TEST(LaunchArgumentFlagLimits, DropRefusedFlagsFromEveryJvmSourceAndLogEach) {
    struct Case {
        std::string argument;
        std::uint32_t java;
        bool dropped;
    } cases[] = {
        {"--sun-misc-unsafe-memory-access=allow", 21, true}, {"--sun-misc-unsafe-memory-access=allow", 24, false},
        {"--sun-misc-unsafe-memory-access=allow", 26, true}, {"--sun-misc-unsafe-memory-access=warn", 23, false},
        {"-XX:+UseConcMarkSweepGC", 17, true},               {"-XX:+UseConcMarkSweepGC", 8, false},
        {"-XX:MaxPermSize=256M", 8, true},                   {"-XX:MaxPermSize=256M", 7, false},
        {"-XX:PermSize=64M", 11, true},                      {"-Xss2M", 26, false},
    };
    for (const Case& c : cases) EXPECT_EQ(jvm_flag_refused(c.argument, c.java), c.dropped) << c.argument << " " << c.java;

    // The record's own flag is not logged because the player's text has already replaced that
    // list. The player's and the loader's flags are dropped and logged in that order, and the game
    // argument stays because only JVM arguments are filtered. New log lines go behind the earlier
    // ones.
    const auto version = modern_record({Json("-XX:+UseConcMarkSweepGC"), Json("-Dkeep")}, {Json("-XX:PermSize=1")});
    auto inputs = inputs_for(version);
    inputs.loader_jvm_entries = {Json("-XX:MaxPermSize=2")};
    inputs.custom_jvm_args = "-XX:-UseConcMarkSweepGC -Dmine";
    std::vector<std::string> log{"earlier"};
    const auto arguments = build_launch_arguments(inputs, log);
    EXPECT_EQ(arguments, (Strings{"-Xmx4G", "-Xms512M", "-Dmine", "-cp", "/l/a.jar:/v/client.jar",
                                  "net.minecraft.client.main.Main", "-XX:PermSize=1"}));
    EXPECT_EQ(log, (Strings{"earlier", "  Skipped incompatible JVM arg (Java 17): -XX:-UseConcMarkSweepGC",
                            "  Skipped incompatible JVM arg (Java 17): -XX:MaxPermSize=2"}));
}

// A list that is present but empty is taken at its word; defaults appear only for a record without
// lists, and they end in the class path even when it is empty.
TEST(LaunchArgumentBaseJvm, AnEmptyJvmListGivesNoDefaults) {
    EXPECT_TRUE(base_jvm_arguments(modern_record({}, {}), {}, "/n", "/cp").empty());
    EXPECT_EQ(base_jvm_arguments(legacy_record(), {}, "/n", "").back(), "");
}

// The first field is the subfolder from java.library.path; the others are extra folders, sorted
// and without duplicates, where "" is the natives folder itself, from the path ending in a slash.
// The netty folder counts although its rule allows only osx, and /tmp/jna does not because it lies
// outside ${natives_directory}.
TEST(NativesLayoutRead, FindsTheLibrarySubfolderAndTheExtraFolders) {
    const auto layout = read_natives_layout(modern_record(
        {Json("-Djava.library.path=${natives_directory}/java"), Json("-Djna.tmpdir=${natives_directory}/jna"),
         Json::parse(R"({"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-Dio.netty.native.workdir=${natives_directory}/netty","-Djna.tmpdir=${natives_directory}/jna"]})"),
         Json("-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}/"), Json("-Djna.tmpdir=/tmp/jna")},
        {}));
    EXPECT_EQ(layout, (NativesLayout{"java", {"", "jna", "netty"}}));
    EXPECT_EQ(read_natives_layout(modern_record({Json("-Djava.library.path=${natives_directory}")}, {})), NativesLayout{});
    EXPECT_EQ(read_natives_layout(legacy_record()), NativesLayout{});
}

}  // namespace
}  // namespace ruvo::launch

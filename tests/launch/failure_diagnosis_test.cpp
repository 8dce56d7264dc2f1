/*
 * Feeds short log excerpts and exit messages to diagnose_launch_failure and checks the title, the
 * suggested action and some of the wording that come back. The table of rows pins which cause wins
 * when a log fits more than one. The later tests call the readers directly: the mod name before a
 * mixins file, the Fabric dependency pair, the wrong Minecraft version and the line splitter. A
 * parsing change therefore shows up there, apart from the choice of row.
 */
#include "launch/failure_diagnosis.hpp"

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "launch/diagnosis_readers.hpp"

namespace ruvo::launch {
namespace {

// An absent action becomes "none", so a table row can state its expectation as one string. With an
// action present the compact JSON is compared as text, so key order and spacing count as well as
// the values.
std::string action_json(const crash::CrashAnalysis& analysis) {
    if (!analysis.action) return "none";
    return json::write_record_compact(*analysis.action);
}

struct RowCase {
    std::string name;
    std::string log;
    std::string message;
    std::string title;
    std::string action;  // compact JSON, or "none"
};

// GoogleTest prints a failing parameter through this operator. Without it the struct would be
// dumped as raw bytes.
std::ostream& operator<<(std::ostream& out, const RowCase& c) { return out << c.name; }

class DiagnosisRows : public ::testing::TestWithParam<RowCase> {};

// Detail and suggestions only have to be non-empty here, because their wording depends on the row.
// The tests below pin exact sentences for a few of them.
TEST_P(DiagnosisRows, FirstMatchingRowGivesTitleAndAction) {
    const auto& c = GetParam();
    // The last two arguments are the flag for a known Java version and its major number. With
    // false and 0 the row is chosen from the log and message alone.
    const auto analysis = diagnose_launch_failure(c.log, c.message, false, 0);
    EXPECT_EQ(analysis.title, c.title);
    EXPECT_EQ(action_json(analysis), c.action);
    EXPECT_FALSE(analysis.detail.empty());
    EXPECT_FALSE(analysis.suggestions.empty());
}

// Both strings must match the compact writer's output byte for byte, since the rows compare text
// and not parsed JSON.
const std::string clear_natives_action = R"({"type":"ClearNativesCache"})";
const std::string clear_caches_action = R"({"type":"ClearLaunchCaches"})";

// Rows are tried by rank, not by position in the log: row1_beats_row2 has the OutOfMemoryError on
// its first line, yet the reserve message wins. In row21_falls_to_22 the only dependency named is
// minecraft, which the dependency reader refuses, so row 22 answers with a DisableMod that carries
// no slug. Log text matches in upper case too, while the message of row 23 does not: "Killed by
// Signal" ends as an unknown cause. The case names become part of the test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, DiagnosisRows,
    ::testing::Values(
        RowCase{"row1_reserve", "Could not reserve enough space for 16777216KB object heap", "", "Too much RAM allocated", "none"},
        RowCase{"row1_beats_row2", "java.lang.OutOfMemoryError: Java heap space\nCould not reserve enough space for object heap", "",
                "Too much RAM allocated", "none"},
        RowCase{"row1_vm_init_with_heap", "Error occurred during initialization of VM\nToo small initial heap", "",
                "Too much RAM allocated", "none"},
        RowCase{"row2", "java.lang.OutOfMemoryError: Java heap space", "", "Out of memory", R"({"type":"IncreaseRam"})"},
        RowCase{"row3", "java.io.IOException: No space left on device", "", "Disk full", "none"},
        RowCase{"row4", "java.lang.UnsupportedClassVersionError: net/minecraft/client/main/Main", "", "Wrong Java version", "none"},
        RowCase{"row5", "java.lang.UnsupportedOperationException: sun.misc.Unsafe::allocateMemory", "",
                "Java 26+ incompatible with this Minecraft version", "none"},
        RowCase{"row6", "Unrecognized option: --sun-misc-unsafe-memory-access=allow", "", "Incompatible JVM argument", "none"},
        RowCase{"row7", "Unrecognized option: -XX:+UseFancyGC", "", "Invalid JVM argument", "none"},
        RowCase{"row8", "java.lang.UnsatisfiedLinkError: lwjgl.dll: Can't load IA 32-bit .dll: not a valid Win32 application",
                "", "32-bit / 64-bit Java mismatch", "none"},
        RowCase{"row9", "# A fatal error has been detected by the Java Runtime Environment:\n#  SIGSEGV (0xb)", "",
                "Graphics driver / native crash", clear_natives_action},
        RowCase{"row10", "GLFW error 65542: WGL: The driver does not appear to support OpenGL", "", "Window / GLFW error", clear_natives_action},
        RowCase{"row11", "java.lang.UnsatisfiedLinkError: no lwjgl64 in java.library.path", "", "Corrupted native libraries", clear_natives_action},
        RowCase{"row12", "java.util.zip.ZipException: invalid CEN header (bad signature)", "", "Corrupted mod download", clear_caches_action},
        RowCase{"row13", "java.nio.file.AccessDeniedException: mods/sodium.jar", "", "File access blocked", clear_caches_action},
        RowCase{"row14", "java.net.BindException: Address already in use (Bind failed)", "", "Port already in use", "none"},
        RowCase{"row15", "Watchdog: The server has not responded; the game hung", "", "Game froze (watchdog timeout)", "none"},
        RowCase{"row16", "Mod 'X' requires any version of Fabric API, but none were found", "", "Fabric API version mismatch", "none"},
        RowCase{"row17", "Error: Could not find or load main class net.minecraft.client.main.Main", "", "Broken game installation",
                clear_caches_action},
        RowCase{"row18", "Mixin apply failed sodium.mixins.json:MixinFoo -> error", "", "Mod conflict (Mixin failure)",
                R"({"type":"DisableMod","slug_guess":"sodium"})"},
        RowCase{"row19", "net.fabricmc.loader.impl.FormattedException: Duplicate mod: sodium", "", "Duplicate mods detected", clear_caches_action},
        RowCase{"row20", "java.lang.NoClassDefFoundError: com/example/Lib", "", "Missing dependency", clear_caches_action},
        RowCase{"row21_version",
                "Mod resolution failed\n - Mod 'Sodium' (sodium) 0.5.8 requires any version between 1.20 and 1.20.1 of "
                "'Minecraft' (minecraft), but only the wrong version is present: 1.21.1!",
                "", "Wrong Minecraft version for mod", clear_caches_action},
        RowCase{"row21_dependency", "hard_dep_no_candidate modmenu depends fabric-api@>=0.90.0", "", "Missing mod dependency",
                R"({"type":"AddMissingDependency","mod_id":"modmenu","dependency_id":"fabric-api"})"},
        RowCase{"row21_falls_to_22", "hard_dep_no_candidate modmenu depends minecraft@1.20\nincompatible mod set", "",
                "Mod compatibility issue", R"({"type":"DisableMod"})"},
        RowCase{"row22", "net.fabricmc.loader.impl.discovery.ModResolutionException: broken", "", "Mod compatibility issue",
                R"({"type":"DisableMod"})"},
        RowCase{"row23", "nothing notable", "Minecraft exited unexpectedly: killed by signal 9 (SIGKILL). This indicates a crash.",
                "Process killed by the operating system", "none"},
        RowCase{"row23_needs_lower_case_word", "nothing notable", "Killed by Signal", "Unknown cause", "none"},
        RowCase{"row24", "", "Minecraft exited unexpectedly with exit code 1. This indicates a crash.", "Unknown cause", "none"},
        RowCase{"vm_init_without_heap_is_not_row1", "Error occurred during initialization of VM", "", "Unknown cause", "none"},
        RowCase{"upper_case_log", "JAVA.LANG.OUTOFMEMORYERROR", "", "Out of memory", R"({"type":"IncreaseRam"})"}),
    [](const auto& row) { return row.param.name; });

// The log is the same throughout, so only the known flag and the major number can change the first
// suggestion.
TEST(WrongJavaVersion, SuggestionsFollowTheVersionsJava) {
    const std::string log = "java.lang.UnsupportedClassVersionError";
    EXPECT_EQ(diagnose_launch_failure(log, "", true, 25).suggestions.front(),
              "Minecraft 26.x requires Java 25. Older Java versions cannot run it.");
    // Two ways to reach the general advice: a known major other than 25, and a 25 that must be
    // ignored because the flag says it is not known.
    for (const auto& [known, major] : {std::pair{true, 21u}, std::pair{false, 25u}}) {
        EXPECT_EQ(diagnose_launch_failure(log, "", known, major).suggestions.front(),
                  "Install a Java runtime matching the version Minecraft requires.");
    }
}

// The detail is a sentence for the player, so fabric_api reads "fabric api" there. The action
// carries an identifier and must keep the underscore. In both, the constraint "@>=1" is cut off.
TEST(MissingModDependency, DetailSpacesUnderscoresWhileTheActionKeepsThem) {
    const auto analysis = diagnose_launch_failure("hard_dep_no_candidate modmenu depends fabric_api@>=1", "", false, 0);
    EXPECT_EQ(analysis.detail, "The mod \"modmenu\" requires \"fabric api\", but that dependency is not installed in your modpack.");
    EXPECT_EQ(action_json(analysis), R"({"type":"AddMissingDependency","mod_id":"modmenu","dependency_id":"fabric_api"})");
}

// The log has a comma after 1.20 and two exclamation marks after 1.21. Neither reaches the
// sentence, so punctuation trailing a version must be stripped, however often it repeats.
TEST(WrongMinecraftVersionDetail, NamesModIdAndBothVersions) {
    const auto analysis = diagnose_launch_failure(
        "Incompatible mods found!\nMod 'Iris' (iris) 1.7 requires version between 1.20, of 'Minecraft' (minecraft), but only "
        "the wrong version is present: 1.21!!",
        "", false, 0);
    EXPECT_EQ(analysis.detail, "The mod \"Iris\" (iris) requires Minecraft 1.20, but you are launching Minecraft 1.21.");
}

struct SlugCase {
    std::string log;
    // Holds nullopt where no name can be guessed from the log.
    std::optional<std::string> slug;
};

class MixinSlug : public ::testing::TestWithParam<SlugCase> {};

TEST_P(MixinSlug, WalksBackFromTheFirstMixinsFile) { EXPECT_EQ(guess_mixin_mod_slug(GetParam().log), GetParam().slug); }

// The name is read backwards from ".mixins.json" and ends at a space, slash or dot, so "my.mod"
// yields only "mod". Names of up to 39 characters pass. One of 40 is refused, and the search goes
// on to lithium on the next line. With nothing between the slash and ".mixins.json" there is no
// name to return.
INSTANTIATE_TEST_SUITE_P(
    Lines, MixinSlug,
    ::testing::Values(SlugCase{"mixin error in sodium.mixins.json", "sodium"}, SlugCase{"config/my.mod.mixins.json", "mod"},
                      SlugCase{std::string(40, 'a') + ".mixins.json\nthen lithium.mixins.json", "lithium"},
                      SlugCase{std::string(39, 'a') + ".mixins.json", std::string(39, 'a')},
                      SlugCase{"x/.mixins.json", std::nullopt}, SlugCase{"no file here", std::nullopt}));

struct DependencyCase {
    std::string log;
    // Holds nullopt where the log gives no usable pair of mod and dependency.
    std::optional<MissingDependency> found;
};

class FabricDependency : public ::testing::TestWithParam<DependencyCase> {};

TEST_P(FabricDependency, ReadsModAndMissingDependency) {
    EXPECT_EQ(read_fabric_dependency_error(GetParam().log), GetParam().found);
}

// Brackets, braces and a trailing comma around an id are dropped. The two halves are found
// separately: in the third case the mod comes from the last hard_dep line ("last"), but the
// dependency from the first "depends" that names one ("a"), on a line without the marker. When
// nothing follows "depends", the id after "add:" fills in. No pair results if the dependency is
// minecraft or the mod itself, if the marker runs on as in hard_depx, or if the mod id contains a
// dot.
INSTANTIATE_TEST_SUITE_P(
    Logs, FabricDependency,
    ::testing::Values(
        DependencyCase{"hard_dep_no_candidate modmenu depends fabric-api@>=0.90", MissingDependency{"modmenu", "fabric-api"}},
        DependencyCase{"hard_dep [sodium] depends {indium},", MissingDependency{"sodium", "indium"}},
        DependencyCase{"x depends a@1\ny depends b@1\nhard_dep_no_candidate first depends\nhard_dep_no_candidate last depends",
                       MissingDependency{"last", "a"}},
        DependencyCase{"hard_dep_no_candidate modmenu depends\nfix: add: cloth-config", MissingDependency{"modmenu", "cloth-config"}},
        DependencyCase{"hard_dep_no_candidate modmenu depends minecraft@1.20", std::nullopt},
        DependencyCase{"hard_dep_no_candidate modmenu depends modmenu@1", std::nullopt},
        DependencyCase{"hard_depx modmenu depends fabric@1", std::nullopt},
        DependencyCase{"hard_dep_no_candidate mod.menu depends fabric@1", std::nullopt}));

// Letters of either case, digits, hyphens and underscores are accepted. Refused are the empty id,
// the loader's own words NO_CANDIDATE and hard_dep, which stand near real ids in its messages, and
// characters such as a dot or an accented letter.
TEST(PlausibleModId, RefusesLoaderWordsAndOtherCharacters) {
    for (const auto* id : {"fabric-api", "Cloth_Config2"}) EXPECT_TRUE(is_plausible_mod_id(id)) << id;
    for (const auto* id : {"", "NO_CANDIDATE", "hard_dep_x", "a.b", "é"}) EXPECT_FALSE(is_plausible_mod_id(id)) << id;
}

TEST(WrongMinecraftVersionReader, MarkersMatchOnlyInTheirOwnCase) {
    // Both checks share this tail, so the result can only turn on "MOD" against "Mod". The id in
    // parentheses is capitalised here and the second check still succeeds.
    const std::string tail = " (iris) requires between 1.20 of 'Minecraft' (Minecraft), wrong version is present: 1.21";
    EXPECT_EQ(read_wrong_minecraft_version("MOD 'Iris'" + tail), std::nullopt);
    // The outer parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(read_wrong_minecraft_version("Mod 'Iris'" + tail), (WrongMinecraftVersion{"Iris", "iris", "1.20", "1.21"}));
}

// The second line is "\r\r" before its line feed: one carriage return belongs to the line ending
// and goes, the other is content and stays.
TEST(LogLines, SplitAfterLineFeedsDroppingOneCarriageReturn) {
    EXPECT_EQ(split_log_lines("a\r\n\r\r\nb\nc"), (std::vector<std::string_view>{"a", "\r", "b", "c"}));
    // A line feed at the very end closes the last line and does not open an empty one.
    EXPECT_EQ(split_log_lines("a\n"), (std::vector<std::string_view>{"a"}));
}

}  // namespace
}  // namespace ruvo::launch

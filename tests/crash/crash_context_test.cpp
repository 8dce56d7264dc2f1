/*
 * Checks the parts a crash context is built from: which JVM flags are dropped for a Java version,
 * which jar names are listed, what the effective JVM arguments look like and which mods count as
 * bundle mods. Flag filtering is tested on its own first and then through fill_jvm_context, which
 * also picks the Java version and puts the memory flag in front. The last test looks at a whole
 * context as a sorted JSON tree.
 */
#include "crash/analysis/crash_context.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "crash/analysis/crash_context_parts.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::crash {
namespace {

// The java field is the major version the argument is judged against, and skipped says whether it
// must be dropped there.
struct FlagCase {
    std::string argument;
    std::uint32_t java;
    bool skipped;
};

class JvmFlagLimits : public ::testing::TestWithParam<FlagCase> {};

TEST_P(JvmFlagLimits, SkipOnlyInsideTheirRange) {
    const auto& c = GetParam();
    // -Xss2M goes along as a flag that must survive, so a filter that dropped its whole input
    // would fail.
    const auto split = jvm_flags_incompatible_with_java({"-Xss2M", c.argument}, c.java);
    EXPECT_EQ(split.skipped.size(), c.skipped ? 1U : 0U) << c.argument << " on " << c.java;
    EXPECT_EQ(split.kept.front(), "-Xss2M");
}

// The rows sit on both sides of the limits. The unsafe access flag set to allow is dropped at 21,
// kept at 25 and dropped again at 26, while warn is kept at 26, so the value matters too. The CMS
// flag is kept at 13 and dropped at 14, and the lower-case permsize stays at 8 because matching
// respects case.
INSTANTIATE_TEST_SUITE_P(
    Table, JvmFlagLimits,
    ::testing::Values(FlagCase{"--sun-misc-unsafe-memory-access=allow", 21, true},
                      FlagCase{"--sun-misc-unsafe-memory-access=allow", 25, false},
                      FlagCase{"--sun-misc-unsafe-memory-access=allow", 26, true},
                      FlagCase{"--sun-misc-unsafe-memory-access=warn", 26, false},
                      FlagCase{"-XX:+UseConcMarkSweepGC", 13, false}, FlagCase{"-XX:+UseConcMarkSweepGC", 14, true},
                      FlagCase{"-XX:-UseConcMarkSweepGC", 17, true}, FlagCase{"-XX:MaxPermSize=256m", 7, false},
                      FlagCase{"-XX:PermSize=64m", 8, true}, FlagCase{"-xx:permsize=64m", 8, false}));

// The name's ending decides: A.JAR and the folder d.jar count, while e.jar.disabled and a file
// named just jar do not. A missing directory gives an empty list, not an error.
TEST(InstalledJarFiles, AnyCaseExtensionSortedFoldersIncluded) {
    test::TempDir dir;
    for (const char* name : {"b.jar", "A.JAR", "c.txt", "e.jar.disabled", "jar"}) std::ofstream(dir.path() / name) << "x";
    std::filesystem::create_directory(dir.path() / "d.jar");
    EXPECT_EQ(list_installed_jar_files(dir.path()), (std::vector<std::string>{"A.JAR", "b.jar", "d.jar"}));
    EXPECT_TRUE(list_installed_jar_files(dir.path() / "missing").empty());
}

// One fill_jvm_context call with its expected outcome. The optional fields tell "not given" apart
// from a value, which decides where the Java version and the arguments come from.
struct JvmCase {
    std::string name;
    std::uint32_t ram_gb;
    std::optional<std::string> override_text;
    std::optional<std::uint32_t> major_override;
    std::optional<std::uint32_t> detected;
    std::vector<std::string> preview;
    std::vector<std::string> skipped;
};

class JvmContext : public ::testing::TestWithParam<JvmCase> {};

TEST_P(JvmContext, PreviewAndSkippedArguments) {
    const auto& c = GetParam();
    settings::Settings settings;
    settings.ram_gb = c.ram_gb;
    versions::JavaRuntimeInfo info;
    info.settings_major_override = c.major_override;
    info.detected_version = c.detected;
    // The defaults pair a plain property with a flag that is dropped at Java 8, so the output
    // shows both whether the defaults were used and which version filtered them.
    const JvmBlock block{.required_java = 8, .default_args = {"-Dd=1", "-XX:PermSize=1m"}, .custom_override = c.override_text};
    CrashContext context;
    fill_jvm_context(context, block, settings, info);
    EXPECT_EQ(context.required_java, 8U);
    EXPECT_EQ(context.jvm_args.custom_override, c.override_text);
    EXPECT_EQ(context.jvm_args.effective_args_preview, c.preview);
    EXPECT_EQ(context.jvm_args.skipped_incompatible_args, c.skipped);
}

// Memory below 2 GB is raised to 2, so 0 and 1 give -Xmx2G while 3 gives -Xmx3G. Override text is
// split at whitespace and replaces the defaults; blanks alone still count as an override and leave
// only the memory flag. With no major override, a detected Java 7 keeps PermSize although the
// block requires 8, so the detected version goes before the required one.
INSTANTIATE_TEST_SUITE_P(
    Cases, JvmContext,
    ::testing::Values(
        JvmCase{"OverrideOnJava17", 0, "-XX:+UseConcMarkSweepGC\n-Xss2M", 17, 21, {"-Xmx2G", "-Xss2M"},
                {"-XX:+UseConcMarkSweepGC"}},
        JvmCase{"OverrideOnJava8", 3, "-XX:+UseConcMarkSweepGC\n-Xss2M", 8, std::nullopt,
                {"-Xmx3G", "-XX:+UseConcMarkSweepGC", "-Xss2M"}, {}},
        JvmCase{"BlankOverrideGivesMemoryAlone", 6, " \n\t", std::nullopt, 17, {"-Xmx6G"}, {}},
        JvmCase{"EmptyOverrideUsesDefaults", 1, "", std::nullopt, std::nullopt, {"-Xmx2G", "-Dd=1"}, {"-XX:PermSize=1m"}},
        JvmCase{"DetectedJavaWhenNoOverride", 4, std::nullopt, std::nullopt, 7, {"-Xmx4G", "-Dd=1", "-XX:PermSize=1m"},
                {}}),
    [](const auto& test_case) { return test_case.param.name; });

// Without a block the record still has its full set of keys, with null for the override and empty
// arrays for the lists.
TEST(JvmContext, NoBlockLeavesEverythingEmpty) {
    CrashContext context;
    fill_jvm_context(context, std::nullopt, settings::Settings{}, versions::JavaRuntimeInfo{});
    EXPECT_EQ(json::write_record_compact(context.jvm_args),
              R"({"custom_override":null,"default_manifest_args":[],"effective_args_preview":[],"skipped_incompatible_args":[]})");
    EXPECT_FALSE(context.required_java);
}

TEST(ModContexts, BundleModsAreMarkedUnlessTheModpackHasThemItself) {
    mods::Modpack modpack;
    modpack.loader = loaders::ModLoader::fabric;
    modpack.performance_enabled = true;
    modpack.mods = {mods::ModEntry{.slug = "sodium", .title = "Sodium"}, mods::ModEntry{.slug = "own", .title = "Own"}};
    const auto mods_out = mod_contexts(modpack);
    // More than two entries means that performance_enabled added bundle mods, without tying the
    // test to the size of the bundle. The checks below rely on the modpack's own two mods coming
    // first.
    ASSERT_GT(mods_out.size(), 2U);
    EXPECT_FALSE(mods_out[0].is_performance_bundle);
    EXPECT_FALSE(mods_out[1].is_performance_bundle);
    for (std::size_t i = 2; i < mods_out.size(); ++i) EXPECT_TRUE(mods_out[i].is_performance_bundle) << mods_out[i].slug;
}

// The dumped text is searched because key order is what is under test. In the nested modpack
// "base" comes ahead of "id", although the initializer gives the id first.
TEST(CrashContextTree, KeysSortedAtEveryDepthAndHintHasThreeLines) {
    CrashContext context;
    context.os = std::string(crash_context_os);
    context.fix_ops_hint = fix_ops_hint_lines();
    context.modpack = CrashModpackContext{"id", "n", "custom", false};
    const auto text = crash_context_tree(context).dump();
    EXPECT_TRUE(text.starts_with(R"({"dependency_overrides":{},"fix_ops_hint":[)")) << text;
    EXPECT_NE(text.find(R"("modpack":{"base":"custom","id":"id","name":"n","performance_enabled":false})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("os":"linux")"), std::string::npos);
    EXPECT_EQ(context.fix_ops_hint.size(), 3U);
}

}  // namespace
}  // namespace ruvo::crash

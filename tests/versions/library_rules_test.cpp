/*
 * Checks which libraries of a version record apply to a system, and which native jar an old-style
 * library yields for it. The table cases wrap one small JSON library in a minimal version record
 * and read it with the real parser, so parsing and rule evaluation are tested together. Published
 * records then put the same functions through full-size data. The tables pass the system by name
 * and so cover Windows and Linux on one host, while the published cases use host_os_name and
 * expect the results for Linux.
 */
#include "versions/records/library_rules.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "published_fixtures.hpp"
#include "versions/records/version.hpp"

namespace ruvo::versions {
namespace {

// A library read from its JSON form, so the cases read as published records do.
Library rule_test_library(std::string_view json) {
    auto details = read_version_details(
        std::string(R"({"id":"x","type":"t","downloads":{"client":{"sha1":"s","url":"u"}},"libraries":[)") +
        std::string(json) + R"(],"assetIndex":{"id":"5","sha1":"s","url":"u"},"mainClass":"M"})");
    // ASSERT macros need a void function, so a parse failure is only recorded here and an empty
    // library is returned, which lets the remaining rows of a table run.
    EXPECT_TRUE(details) << details.error();
    return details ? details->libraries.at(0) : Library{};
}

struct LibraryRuleCase {
    const char* what;
    const char* rules;  // the value of "rules"
    bool on_windows;
    bool on_linux;
};

// Rules are read in order and the last one that matches the system decides. With "disallow
// windows, then allow all" both rules match on Windows, so the later allow wins. If there are
// rules but none matches, as with "allow osx only", the library is refused; an empty list allows
// it. An os entry with only an arch, or a feature condition, does not narrow a rule, and action
// and system names are compared in exact case.
TEST(LibraryAllowed, LastMatchingRuleDecides) {
    const LibraryRuleCase cases[] = {
        {"allow without os", R"([{"action":"allow"}])", true, true},
        {"allow all, disallow osx", R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true, true},
        {"allow osx only", R"([{"action":"allow","os":{"name":"osx"}}])", false, false},
        {"disallow windows, then allow all", R"([{"action":"disallow","os":{"name":"windows"}},{"action":"allow"}])",
         true, true},
        {"allow all, disallow linux", R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", true,
         false},
        {"allow linux only", R"([{"action":"allow","os":{"name":"linux"}}])", false, true},
        {"os with only an arch", R"([{"action":"allow","os":{"arch":"x86"}}])", true, true},
        {"feature condition only", R"([{"action":"allow","features":{"is_demo_user":true}}])", true, true},
        {"action differs in case", R"([{"action":"Allow"}])", false, false},
        {"unknown action", R"([{"action":"permit"}])", false, false},
        {"name differs in case", R"([{"action":"allow","os":{"name":"Linux"}}])", false, false},
        {"empty list", R"([])", true, true},
    };
    for (const auto& c : cases) {
        const auto library = rule_test_library(std::string(R"({"name":"a:b:1","rules":)") + c.rules + "}");
        EXPECT_EQ(library_allowed(library, "windows"), c.on_windows) << c.what;
        EXPECT_EQ(library_allowed(library, "linux"), c.on_linux) << c.what;
    }
    // A record without the "rules" key is allowed, just like one with an empty list.
    EXPECT_TRUE(library_allowed(rule_test_library(R"({"name":"a:b:1"})"), host_os_name));
}

TEST(LibraryAllowed, FiftyTwoOf1201sLibrariesApplyOnLinux) {
    const auto details = read_version_details(test::read_published_fixture("mojang/versions/1.20.1.json"));
    ASSERT_TRUE(details) << details.error();
    const auto active = std::ranges::count_if(details->libraries,
                                              [](const Library& l) { return library_allowed(l, host_os_name); });
    // The total is pinned beside the active count, so the 36 libraries left out were parsed and
    // then refused by their rules, not lost in reading.
    EXPECT_EQ(details->libraries.size(), 88u);
    EXPECT_EQ(active, 52);
}

// Classifier jars of an old-style native library; `natives` is the value of the key or nothing.
std::string old_native_library_json(std::string_view natives, std::string_view classifiers) {
    // Both arguments are pasted in as raw JSON, and an empty one leaves its key out altogether.
    // With both empty the library still has "downloads":{}, so absence is tested and not an empty
    // value.
    std::string json = R"({"name":"org.lwjgl:lwjgl-platform:2.9.4","downloads":{)";
    if (!classifiers.empty()) json += std::string(R"("classifiers":)") + std::string(classifiers);
    json += "}";
    if (!natives.empty()) json += std::string(R"(,"natives":)") + std::string(natives);
    return json + "}";
}

// One jar has no url, and one key contains the literal text ${arch}, which shows that the
// placeholder is looked up as it stands and not filled in.
constexpr const char* kOldNativeJars =
    R"({"natives-linux":{"path":"l.jar","url":"https://x/l.jar"},"natives-windows":{"path":"w.jar","url":"https://x/w.jar"},)"
    R"("natives-nourl":{"path":"n.jar"},"natives-windows-${arch}":{"path":"a.jar","url":"https://x/a.jar"}})";

struct NativeArtifactCase {
    const char* what;
    std::string library;
    // Empty when no jar may be chosen, otherwise the path of the expected jar.
    std::optional<std::string> path_on_linux;
};

// The map's entry for the system names the classifier. If the map lacks the system, "natives-"
// plus the system name is tried, so a map with only osx still gives l.jar on Linux. That fallback
// does not rescue a name that is in the map but has no jar, and without a natives map nothing is
// chosen even though a natives-linux jar exists.
TEST(OldNativeArtifact, ClassifierComesFromTheNativesMapOrTheSystemName) {
    const NativeArtifactCase cases[] = {
        {"named by the map", old_native_library_json(R"({"linux":"natives-linux"})", kOldNativeJars), "l.jar"},
        {"map names another jar", old_native_library_json(R"({"linux":"natives-windows"})", kOldNativeJars), "w.jar"},
        {"map without the system falls back to natives-linux", old_native_library_json(R"({"osx":"natives-osx"})", kOldNativeJars),
         "l.jar"},
        {"map names a missing jar", old_native_library_json(R"({"linux":"natives-solaris"})", kOldNativeJars), std::nullopt},
        {"jar without url", old_native_library_json(R"({"linux":"natives-nourl"})", kOldNativeJars), std::nullopt},
        {"placeholder used as written", old_native_library_json(R"({"linux":"natives-windows-${arch}"})", kOldNativeJars),
         "a.jar"},
        {"no natives map", old_native_library_json("", kOldNativeJars), std::nullopt},
        {"no classifiers", old_native_library_json(R"({"linux":"natives-linux"})", ""), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto artifact = old_native_artifact(rule_test_library(c.library), "linux");
        EXPECT_EQ(artifact ? std::optional(artifact->path) : std::nullopt, c.path_on_linux) << c.what;
    }
}

TEST(OldNativeArtifact, PublishedOldRecordGivesTheLinuxJar) {
    const auto details = read_version_details(test::read_published_fixture("mojang/versions/1.8.9.json"));
    ASSERT_TRUE(details) << details.error();
    const auto platform = std::ranges::find(details->libraries, "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
                                            &Library::name);
    // The iterator is dereferenced below, so a missing library has to stop the test here.
    ASSERT_NE(platform, details->libraries.end());
    const auto artifact = old_native_artifact(*platform, host_os_name);
    ASSERT_TRUE(artifact);
    EXPECT_TRUE(artifact->path.ends_with("-natives-linux.jar")) << artifact->path;
    // A SHA-1 is 20 bytes, written as 40 hex digits.
    EXPECT_EQ(artifact->sha1.size(), 40u);
}

}  // namespace
}  // namespace ruvo::versions

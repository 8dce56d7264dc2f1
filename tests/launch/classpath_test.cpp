// The class path: newest version at the first place, reported duplicates, jars known by their
// place in the libraries folder, wildcards left out.

#include "launch/basics/classpath.hpp"

#include <gtest/gtest.h>

namespace ruvo::launch {
namespace {

using std::filesystem::path;

// Takes the name first for readable rows; the candidate itself holds the jar first and the name
// second.
ClasspathCandidate named_jar(std::string name, path jar) { return {std::move(jar), std::move(name)}; }

TEST(ClasspathBuild, TheNewerVersionTakesTheFirstPlace) {
    const auto resolved = build_classpath({
        named_jar("org.ow2.asm:asm:9.6", "/l/asm-9.6.jar"),
        named_jar("com.google:gson:2.10", "/l/gson-2.10.jar"),
        named_jar("org.ow2.asm:asm:9.7.1", "/l/asm-9.7.1.jar"),
        {"/v/client.jar", std::nullopt},
    });
    // Version 9.7.1 comes third in the input but moves into the place of 9.6, so the order of the
    // other jars does not change. The client jar has no name and is kept as it is.
    EXPECT_EQ(resolved.entries, (std::vector<path>{"/l/asm-9.7.1.jar", "/l/gson-2.10.jar", "/v/client.jar"}));
    // When a later jar wins, the report names the file that replaced the old one.
    EXPECT_EQ(resolved.dropped, (std::vector<std::string>{"org.ow2.asm:asm: 9.6 → 9.7.1 (asm-9.7.1.jar)"}));
}

TEST(ClasspathBuild, AnOlderVersionLaterIsDroppedWithItsOwnFileName) {
    const auto resolved = build_classpath({
        named_jar("org.ow2.asm:asm:9.7.1", "/l/asm-9.7.1.jar"),
        named_jar("org.ow2.asm:asm:9.6", "/l/asm-9.6.jar"),
    });
    EXPECT_EQ(resolved.entries, (std::vector<path>{"/l/asm-9.7.1.jar"}));
    // When the earlier jar wins, the report names the refused file instead. The German words are
    // part of the compared output.
    EXPECT_EQ(resolved.dropped, (std::vector<std::string>{"org.ow2.asm:asm: behalte 9.7.1 , verwerfe 9.6 (asm-9.6.jar)"}));
}

// A classifier makes a library of its own, so the natives jar stays beside the plain one. Unnamed
// jars are compared by path, and the second client jar vanishes without a report.
TEST(ClasspathBuild, SameVersionTwiceKeepsTheFirstAndReportsOnlyAnotherPath) {
    const auto resolved = build_classpath({
        named_jar("a:b:1.0", "/l/b-1.0.jar"),
        named_jar("a:b:1.0", "/l//b-1.0.jar"),  // the same path, component by component
        named_jar("a:b:1.0", "/other/b-1.0.jar"),
        named_jar("a:b:1.0:natives-linux", "/l/b-1.0-natives-linux.jar"),
        {"/v/client.jar", std::nullopt},
        {"/v/client.jar", std::nullopt},
    });
    EXPECT_EQ(resolved.entries, (std::vector<path>{"/l/b-1.0.jar", "/l/b-1.0-natives-linux.jar", "/v/client.jar"}));
    // Three entries are dropped, but one line appears: the copy under /other is the sole duplicate
    // with a name and a different path.
    EXPECT_EQ(resolved.dropped, (std::vector<std::string>{"a:b: Duplikat derselben Version 1.0 ignoriert"}));
}

TEST(ClasspathBuild, AJarWithoutANameIsKnownByItsPlaceInTheLibrariesFolder) {
    // The folder name matches in any case. Below it come the group folders, the artifact and the
    // version; whatever follows "lib-1.0-" in the file name is the classifier, here "extra".
    EXPECT_EQ(library_key_from_path("/data/Libraries/com/example/lib/1.0/lib-1.0-extra.jar"),
              (MavenCoordinate{"com.example", "lib", "1.0", "extra"}));
    EXPECT_EQ(library_key_from_path("/data/libraries/com/example/lib/1.0/lib-1.0.jar"),
              (MavenCoordinate{"com.example", "lib", "1.0", std::nullopt}));
    EXPECT_EQ(library_key_from_path("/data/jars/com/example/lib/1.0/lib-1.0-extra.jar"), std::nullopt);
    // The file name has to begin with the artifact and version of its folders.
    EXPECT_EQ(library_key_from_path("/data/libraries/com/example/lib/1.0/other-1.0.jar"), std::nullopt);
    EXPECT_EQ(library_key_from_path("/data/libraries/lib/1.0/lib-1.0.jar"), std::nullopt) << "no group folder";
    // The folders are complete here, so the extension alone rules the file out.
    EXPECT_EQ(library_key_from_path("/data/libraries/com/lib/1.0/lib-1.0.zip"), std::nullopt);

    // Known by place, the unnamed newer jar replaces the named older one.
    const auto resolved = build_classpath({
        named_jar("com.example:lib:0.9", "/data/libraries/com/example/lib/0.9/lib-0.9.jar"),
        {"/data/libraries/com/example/lib/1.0/lib-1.0.jar", std::nullopt},
    });
    // Both jars get the key com.example:lib, so 1.0 wins over 0.9 although just one of them was
    // given a name.
    EXPECT_EQ(resolved.entries, (std::vector<path>{"/data/libraries/com/example/lib/1.0/lib-1.0.jar"}));
}

TEST(ClasspathJoin, LeavesOutWildcardsAndJoinsWithAColon) {
    EXPECT_EQ(join_classpath({"/a/x.jar", "/b/*", "/c/y.jar"}), "/a/x.jar:/c/y.jar");
    // A backslash before the star counts as a wildcard as well, even though it is no separator on
    // Linux.
    EXPECT_EQ(join_classpath({"/a/x.jar", "/b\\*"}), "/a/x.jar");
    EXPECT_EQ(join_classpath({}), "");
    // A byte that is not UTF-8 becomes the replacement character U+FFFD, and the entry stays in
    // the list.
    EXPECT_EQ(join_classpath({path(std::string("/a/\xff.jar"))}), "/a/\xEF\xBF\xBD.jar");
}

}  // namespace
}  // namespace ruvo::launch

/*
 * Tests the translation of a Maven coordinate, group:artifact:version with an optional classifier
 * and @extension, into its path in a repository. Dots in the group become folders, and the
 * extension is jar unless given. A coordinate that would give an empty or unusable path part
 * yields nothing.
 */
#include "loaders/basics/maven_path.hpp"

#include <gtest/gtest.h>

namespace ruvo::loaders {
namespace {

struct MavenPathCase {
    const char* coordinate;
    std::optional<std::string> path;
};

class MavenPathTable : public testing::TestWithParam<MavenPathCase> {};

TEST_P(MavenPathTable, GivesTheRepositoryPath) {
    EXPECT_EQ(maven_path(GetParam().coordinate), GetParam().path) << GetParam().coordinate;
}

// A fifth part is ignored, while the extension starts at the first @ and keeps any later one. Dots
// alone are refused as a name, since ".." would climb out of its folder, and "..." as a group
// would give empty folders.
INSTANTIATE_TEST_SUITE_P(
    Coordinates, MavenPathTable,
    testing::Values(
        MavenPathCase{"org.sample.tools:patcher:2.1-5:client", "org/sample/tools/patcher/2.1-5/patcher-2.1-5-client.jar"},
        MavenPathCase{"org.sample:config:1.0@zip", "org/sample/config/1.0/config-1.0.zip"},
        MavenPathCase{"a:b:1:x:y", "a/b/1/b-1-x.jar"},
        MavenPathCase{"a:b:1@x@y", "a/b/1/b-1.x@y"},
        MavenPathCase{"net.minecraftforge:forge:1.20.1-47.2.0:universal",
                      "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-universal.jar"},
        MavenPathCase{"a:b", std::nullopt}, MavenPathCase{"a::1", std::nullopt},
        MavenPathCase{"a:b:1:", std::nullopt}, MavenPathCase{":b:1", std::nullopt},
        MavenPathCase{"a:b:1@", std::nullopt},  // the file name would end in a dot
        MavenPathCase{"a:..:1", std::nullopt}, MavenPathCase{"...:b:1", std::nullopt},
        MavenPathCase{"a:b:1:x<y", std::nullopt}, MavenPathCase{"", std::nullopt}));

}  // namespace
}  // namespace ruvo::loaders

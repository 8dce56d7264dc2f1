// Maven names, identity keys and the order of version texts.

#include "launch/basics/version_order.hpp"

#include <gtest/gtest.h>

namespace ruvo::launch {
namespace {

TEST(MavenCoordinateParse, ReadsTrimmedPartsAndRefusesShortOrEmptyOnes) {
    EXPECT_EQ(parse_maven_coordinate(" org.ow2.asm : asm : 9.6 "), (MavenCoordinate{"org.ow2.asm", "asm", "9.6", std::nullopt}));
    // The fourth part is the classifier, and anything after it is dropped.
    EXPECT_EQ(parse_maven_coordinate("org.lwjgl:lwjgl:3.3.1:natives-linux:ignored"),
              (MavenCoordinate{"org.lwjgl", "lwjgl", "3.3.1", "natives-linux"}));
    // A blank classifier counts as none, whereas a blank version below makes the whole coordinate
    // invalid.
    EXPECT_EQ(parse_maven_coordinate("a:b:1.0: "), (MavenCoordinate{"a", "b", "1.0", std::nullopt}));
    EXPECT_EQ(parse_maven_coordinate("a:b:1.0@zip")->version, "1.0@zip");
    EXPECT_EQ(parse_maven_coordinate("a:b"), std::nullopt);
    EXPECT_EQ(parse_maven_coordinate("a:b: "), std::nullopt);
    EXPECT_EQ(parse_maven_coordinate(":b:1"), std::nullopt);
}

TEST(MavenCoordinateParse, TheKeyLeavesOutTheVersionButKeepsTheClassifier) {
    EXPECT_EQ(library_identity_key("org.lwjgl:lwjgl:3.3.1"), "org.lwjgl:lwjgl");
    EXPECT_EQ(library_identity_key("org.lwjgl:lwjgl:3.3.1:natives-linux"), "org.lwjgl:lwjgl:natives-linux");
    // Text that does not parse serves as its own key, so two different odd names stay apart.
    EXPECT_EQ(library_identity_key("not a coordinate"), "not a coordinate");
}

TEST(VersionOrder, TokensSplitAtSeparatorsAndChangesOfKind) {
    // The literals are typed because a token is either a number or text. rc2 has no separator
    // inside but still gives two tokens.
    const std::vector<VersionToken> rc{1ULL, 20ULL, 1ULL, std::string("rc"), 2ULL};
    EXPECT_EQ(tokenize_version("1.20.1-rc2"), rc);
    const std::vector<VersionToken> build{21ULL, 0ULL, 3ULL, 9ULL};
    EXPECT_EQ(tokenize_version("21.0.3+9"), build);
    // Twenty nines exceed the largest 64-bit number, so the run is kept as text and not wrapped or
    // cut.
    EXPECT_EQ(tokenize_version("99999999999999999999"), (std::vector<VersionToken>{std::string("99999999999999999999")}));
    EXPECT_TRUE(tokenize_version("..-_").empty());
}

// Missing parts count as zero, so 1.0 equals 1.0.0, while text ranks below both a number and a
// missing part: 1.0a comes before 1.0.1, and 1.0-SNAPSHOT before 1.0.
TEST(VersionOrder, ComparesAsLibraryVersionsAreMeant) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering expected;
    } cases[] = {
        {"1.10", "1.9", std::strong_ordering::greater},
        {"1.0", "1.0.0", std::strong_ordering::equal},
        {"1.0-SNAPSHOT", "1.0", std::strong_ordering::less},
        {"1.0-alpha", "1.0-beta", std::strong_ordering::less},
        {"1.0a", "1.0.1", std::strong_ordering::less},
        {"RC1", "rc1", std::strong_ordering::equal},
        {"1.0.1", "1.0", std::strong_ordering::greater},
        {"9.7.1", "9.6", std::strong_ordering::greater},
        {"1.99999999999999999999", "1.5", std::strong_ordering::less},  // a too long run is text
        {"..", ".", std::strong_ordering::greater},                     // no tokens: raw bytes
        {"", "1", std::strong_ordering::less},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_version_strings(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // 0 <=> x turns an ordering round, so swapping the arguments must give the exact opposite;
        // sorting relies on that.
        EXPECT_EQ(compare_version_strings(c.b, c.a), 0 <=> compare_version_strings(c.a, c.b)) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace ruvo::launch

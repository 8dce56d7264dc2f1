/*
 * Lays a child version record over its parent and compares the result, with records built in
 * memory and no files or server. Small helpers turn names such as "g:a:1.0" into libraries and
 * records, merge_version_details combines two of them, and the outcome is read back as names or
 * field by field. The parent is the first argument and the child the second; exchanging them
 * changes which side wins. Libraries are matched one by one, while the other fields are taken from
 * the child or kept from the parent.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "versions/files/version_loading.hpp"

namespace ruvo::versions {
namespace {

// Without a path the artifact stays unset, which is enough where only names are compared.
Library merge_test_library(std::string name, std::string path = {}) {
    Library library{.name = std::move(name)};
    if (!path.empty()) library.downloads.artifact = LibraryArtifact{.path = std::move(path)};
    return library;
}

VersionDetails merge_test_record(std::string id, std::vector<Library> libraries) {
    VersionDetails record;
    record.id = std::move(id);
    record.type = "release";
    record.main_class = "net.minecraft.client.main.Main";
    record.libraries = std::move(libraries);
    return record;
}

std::vector<std::string> merged_library_names(const VersionDetails& record) {
    std::vector<std::string> names;
    for (const auto& library : record.libraries) names.push_back(library.name);
    return names;
}

// One table row: the library names on each side and the names expected afterwards, in order.
struct LibraryMergeCase {
    const char* what;
    std::vector<std::string> parent;
    std::vector<std::string> child;
    std::vector<std::string> merged;
};

// The version is left out of the identity but a classifier is part of it. So g:a:1.10 replaces
// g:a:1.9, as 10 is greater than 9, while g:a:1 and g:a:1:natives-linux stay side by side. On a
// tie, such as 1.0 and 1.0.0, the parent's entry stays. A name that cannot be split has no version
// to compare and is dropped only when the same text is there already.
TEST(MergeVersionDetails, LibrariesMergeByIdentityNewestWinsInPlace) {
    const LibraryMergeCase cases[] = {
        {"newer child replaces in place", {"g:a:1.0", "g:b:1"}, {"g:a:2.0"}, {"g:a:2.0", "g:b:1"}},
        {"older child is dropped", {"g:a:2.0"}, {"g:a:1.0"}, {"g:a:2.0"}},
        {"equal versions keep the parent's", {"g:a:1.0"}, {"g:a:1.0.0"}, {"g:a:1.0"}},
        {"classifiers differ: all kept", {"g:a:1:natives-linux"}, {"g:a:1:natives-windows", "g:a:1"},
         {"g:a:1:natives-linux", "g:a:1:natives-windows", "g:a:1"}},
        {"new child libraries follow", {"g:a:1"}, {"g:c:1", "g:d:1"}, {"g:a:1", "g:c:1", "g:d:1"}},
        {"unparsable names kept unless equal", {"odd", "odd"}, {"other"}, {"odd", "other"}},
        {"numbers compare as numbers", {"g:a:1.9"}, {"g:a:1.10"}, {"g:a:1.10"}},
        {"a pre-release is older", {"g:a:1.0"}, {"g:a:1.0-beta"}, {"g:a:1.0"}},
    };
    for (const auto& c : cases) {
        std::vector<Library> parent, child;
        for (const auto& name : c.parent) parent.push_back(merge_test_library(name));
        for (const auto& name : c.child) child.push_back(merge_test_library(name));
        const auto merged = merge_version_details(merge_test_record("p", parent), merge_test_record("c", child));
        EXPECT_EQ(merged_library_names(merged), c.merged) << c.what;
    }
}

// The child's newer library is limited to osx, yet it replaces the parent's unlimited one on every
// system. The whole library is compared, so its path and rules must come from the child too, not
// just its name.
TEST(MergeVersionDetails, RulesPlayNoPartInTheMatch) {
    auto other_system = merge_test_library("g:a:2.0", "other.jar");
    other_system.rules = std::vector<Rule>{{.action = "allow", .os = OsRule{.name = "osx"}}};
    const auto merged = merge_version_details(merge_test_record("p", {merge_test_library("g:a:1.0", "mine.jar")}),
                                              merge_test_record("c", {other_system}));
    ASSERT_EQ(merged.libraries.size(), 1u);
    EXPECT_EQ(merged.libraries[0], other_system);
}

// The downloads and asset index come from the child even when empty, but an empty main class gives
// way to the parent's. Optional fields depend on whether they are set, not on what they hold.
TEST(MergeVersionDetails, ChildFieldsOverTheParents) {
    auto parent = merge_test_record("1.20.1", {});
    parent.downloads.client = {"parent-sha", "parent-url"};
    parent.asset_index = {"5", "s", "u"};
    parent.minecraft_arguments = "--parent";
    parent.arguments = Arguments{{"--game"}, {"-Dparent"}};
    parent.java_version = JavaVersionRef{.major_version = 17};
    auto child = merge_test_record("child", {});
    child.type = "custom";
    child.main_class.clear();
    // Set but empty, which differs from unset: it replaces the parent's lists.
    child.arguments = Arguments{};
    child.inherits_from = "1.20.1";

    const auto merged = merge_version_details(parent, child);
    EXPECT_EQ(merged.id, "child");
    EXPECT_EQ(merged.type, "custom");
    EXPECT_EQ(merged.downloads, child.downloads);  // the child's, empty as it is
    EXPECT_EQ(merged.asset_index, child.asset_index);
    EXPECT_EQ(merged.main_class, parent.main_class);  // an empty one is not taken
    EXPECT_EQ(merged.minecraft_arguments, "--parent");
    EXPECT_EQ(merged.arguments, Arguments{});  // two empty lists replace both of the parent's
    EXPECT_EQ(merged.java_version, parent.java_version);
    EXPECT_FALSE(merged.inherits_from);

    // The same child with its own values now: 21 replaces 17, and the parent's texts no longer
    // show through.
    child.main_class = "forge.Main";
    child.java_version = JavaVersionRef{.major_version = 21};
    child.minecraft_arguments = "--child";
    const auto again = merge_version_details(parent, child);
    EXPECT_EQ(again.main_class, "forge.Main");
    EXPECT_EQ(again.java_version->major_version, 21u);
    EXPECT_EQ(again.minecraft_arguments, "--child");
}

}  // namespace
}  // namespace ruvo::versions

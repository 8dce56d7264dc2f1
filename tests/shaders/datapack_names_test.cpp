/*
 * Fixes the naming scheme that ties an installed archive to its project and release: which ids are
 * allowed, how a name is read back and how both providers build theirs. Reading and building must
 * agree, because the names are what identifies managed archives.
 */
#include "shaders/datapack_names.hpp"

#include <gtest/gtest.h>

#include "support/result_text.hpp"
#include "support/text.hpp"

namespace ruvo::shaders {
namespace {

using namespace std::string_literals;

TEST(ContentId, IsOneToSixtyFourIdBytes) {
    for (const std::string& id : std::vector<std::string>{"a", "AbC-09_x", test::repeat("z", 64)}) EXPECT_TRUE(is_valid_content_id(id)) << id;
    // The s suffix keeps the zero byte, giving three bytes; a plain literal would end at "a" and
    // be valid.
    for (const std::string& id : std::vector<std::string>{"", test::repeat("z", 65), "a.b", "a b", "a/b", "caf\xC3\xA9", "a\0b"s}) {
        EXPECT_EQ(test::error_of(validate_content_id(id)), invalid_project_text) << id;
    }
}

TEST(ManagedDatapackName, ReadsTheIdsOfManagedNamesOnly) {
    struct Case {
        std::string name;
        std::optional<ManagedDatapackName> ids;
    };
    // The first dash after "ruvo-" ends the project id, and later ones belong to the release:
    // "abc-rel2-beta" gives "abc" and "rel2-beta". Prefix and extension must match in case.
    const std::vector<Case> cases{
        {"ruvo-abc-rel2-beta.zip", ManagedDatapackName{"abc", "rel2-beta"}},
        {"ruvo-abc-rel_2.zip", ManagedDatapackName{"abc", "rel_2"}},
        {"ruvo-cf12-34.zip", ManagedDatapackName{"cf12", "34"}},
        {"ruvo-a-b.zip", ManagedDatapackName{"a", "b"}},
        {"RUVO-abc-1.zip", std::nullopt},
        {"ruvo-abc-1.ZIP", std::nullopt},
        {"ruvo-abc.zip", std::nullopt},
        {"ruvo-abc-1.0.zip", std::nullopt},
        {"ruvo-ab.c-1.zip", std::nullopt},
        {"ruvo--1.zip", std::nullopt},
        {"ruvo-abc-.zip", std::nullopt},
        {"ruvo-.zip", std::nullopt},
        {"mine.zip", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_managed_datapack_name(c.name), c.ids) << c.name;
}

TEST(ManagedDatapackName, BuildsTheNamesBothProvidersUse) {
    EXPECT_EQ(modrinth_datapack_file_name("abc", "rel_2"), "ruvo-abc-rel_2.zip");
    // The closing dash keeps project abc from matching archives of abcd.
    EXPECT_EQ(modrinth_datapack_prefix("abc"), "ruvo-abc-");
    EXPECT_EQ(curseforge_datapack_file_name(123, 4567), "ruvo-cf123-4567.zip");
    EXPECT_EQ(curseforge_datapack_prefix(123), "ruvo-cf123-");
}

}  // namespace
}  // namespace ruvo::shaders

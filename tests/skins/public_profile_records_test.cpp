/*
 * Checks the readers that turn the services' JSON into records, and the small helpers that pick,
 * decode and interpret the textures property, without any network. The readers return a Result, so
 * a test looks either at the record or at the exact error text. A look-up applies these pieces in
 * order: session profile, textures property, base64 value, payload, skin variant. The search and
 * head namespaces have separate payload readers, and both are covered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skins/player_search_records.hpp"
#include "skins/public_profiles.hpp"
#include "skins/skin_head_records.hpp"

namespace ruvo::skins {
namespace {


// Reduces a Result to its error text so that readers of different record types fit one table. An
// unexpected success becomes "(read)", which matches no expected text and so fails the comparison.
template <class T>
std::string error_of(const Result<T>& read) {
    return read ? std::string("(read)") : read.error();
}

TEST(PublicProfileRecords, ReadAbsentPartsAsAbsent) {
    auto stamp_only = search::read_textures_payload(R"({"timestamp":1,"profileId":"x","profileName":"n"})");
    ASSERT_TRUE(stamp_only) << stamp_only.error();
    EXPECT_FALSE(stamp_only->textures);
    // An explicit null counts as a missing entry, not as a wrong type.
    EXPECT_FALSE(search::read_textures_payload(R"({"textures":null})").value().textures);

    auto lower_case = search::read_textures_payload(R"({"textures":{"skin":{"url":"u"},"CAPE":{"url":"c"}}})");
    ASSERT_TRUE(lower_case) << lower_case.error();
    // Keys match by exact case: "skin" is skipped as an unknown key, while the CAPE beside it is
    // still read.
    EXPECT_FALSE(lower_case->textures->skin);
    EXPECT_EQ(lower_case->textures->cape->url, "c");

    // The CAPE entry has no url, yet the head reader accepts the payload.
    auto head_form = head::read_textures_payload(R"({"textures":{"SKIN":{"url":"u","metadata":{"model":"slim"}},
                                                    "CAPE":{"nothing":"read"}}})");
    ASSERT_TRUE(head_form) << head_form.error();
    EXPECT_EQ(head_form->textures->skin->url, "u");

    EXPECT_TRUE(read_session_profile(R"({"id":"i","properties":[]})").value().properties.empty());
}

TEST(PublicProfileRecords, RefuseMalformedAnswersNamingTheFaultAndItsPlace) {
    // Columns count from 1 and point at the last byte read: a missing field shows at its object's
    // closing brace, so {"id":"abc"} gives 12, and a duplicate at the end of the second key, 25. A
    // wrong top-level type and empty input report column 0.
    const std::pair<std::string, std::string> cases[] = {
        {error_of(search::read_textures_payload(R"({"textures":{"SKIN":{"metadata":{}},"CAPE":{"url":"c"}}})")),
         "missing field `url` at line 1 column 35"},
        {error_of(search::read_username_lookup(R"({"id":"abc"})")),
         "missing field `name` at line 1 column 12"},
        {error_of(search::read_username_lookup(R"({"id":5,"name":"n"})")),
         "invalid type: integer `5`, expected a string at line 1 column 7"},
        {error_of(search::read_username_lookup(R"({"id":"a","name":"n","id":"b"})")),
         "duplicate field `id` at line 1 column 25"},
        {error_of(search::read_username_lookup(R"(["a","n"])")),
         "invalid type: sequence, expected struct UsernameLookup at line 1 column 0"},
        {error_of(search::read_username_lookup(R"({"id":"a","name":"n"} x)")),
         "trailing characters at line 1 column 23"},
        {error_of(head::read_profile_skins(R"({"skins":[{"url":"u"}]})")),
         "missing field `state` at line 1 column 21"},
        {error_of(read_session_profile(R"({"properties":null})")),
         "invalid type: null, expected a sequence at line 1 column 18"},
        {error_of(head::read_textures_payload("")),
         "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& [error, expected] : cases) EXPECT_EQ(error, expected);
}

TEST(PublicProfileRecords, TheSkinVariantIsSlimOnlyForExactlySlim) {
    using search::TextureMetadata;
    // No metadata, no model and any other spelling all fall back to classic; case and trailing
    // blanks are not forgiven.
    const std::pair<std::optional<TextureMetadata>, std::string> cases[] = {
        {std::nullopt, "classic"},
        {TextureMetadata{}, "classic"},
        {TextureMetadata{"slim"}, "slim"},
        {TextureMetadata{"SLIM"}, "classic"},
        {TextureMetadata{"slim "}, "classic"},
        {TextureMetadata{""}, "classic"},
        {TextureMetadata{"wide"}, "classic"},
    };
    for (const auto& [metadata, variant] : cases) EXPECT_EQ(search::skin_variant_of(metadata), variant);
    auto null_model = search::read_textures_payload(R"({"textures":{"SKIN":{"url":"u","metadata":{"model":null}}}})");
    EXPECT_EQ(search::skin_variant_of(null_model.value().textures->skin->metadata), "classic");
}

TEST(PublicProfiles, TheTexturesPropertyIsTheFirstNamedExactlySo) {
    using Property = SessionProperty;
    // "Textures" is passed over for its capital letter, and of the two exact matches the earlier
    // one, "b", wins.
    EXPECT_EQ(find_textures_property(std::vector<Property>{{"Textures", "a"}, {"textures", "b"}, {"textures", "c"}}),
              "b");
    EXPECT_EQ(find_textures_property(std::vector<Property>{{"textures ", "a"}}), std::nullopt);
    EXPECT_EQ(find_textures_property(std::vector<Property>{}), std::nullopt);
}

TEST(PublicProfiles, TexturesValuesDecodeStrictly) {
    EXPECT_EQ(decode_textures_value("e30=").value_or(""), "{}");
    EXPECT_EQ(decode_textures_value("e30").error(), "Invalid padding");
    // The newline is byte 10 at offset 2, after "e" and "3"; it is refused, not skipped as some
    // decoders do.
    EXPECT_EQ(decode_textures_value("e3\n0=").error(), "Invalid symbol 10, offset 2.");
}

}  // namespace
}  // namespace ruvo::skins

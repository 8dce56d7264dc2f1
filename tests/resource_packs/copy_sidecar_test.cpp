/*
 * Pins the JSON record of a converted copy in both directions: the exact text written, and which
 * texts read back or fail with which message. The creation time and both versions are required,
 * while the note may be null or absent and unknown keys are passed over.
 */
#include "resource_packs/copy_sidecar.hpp"

#include <gtest/gtest.h>

namespace ruvo::resource_packs::copy_sidecar_test {

TEST(CopySidecars, WrittenPrettyAndReadBack) {
    const CopySidecar sidecar{1700000000, "1.16.5", "1.21.4", std::nullopt};
    const std::string text = copy_sidecar_text(sidecar);
    // Key order, the two-space indent and the missing final newline are all fixed by this
    // comparison, and an empty note is written as null, not left out.
    EXPECT_EQ(text,
              "{\n  \"created_unix\": 1700000000,\n  \"from_version\": \"1.16.5\",\n  \"to_version\": \"1.21.4\",\n"
              "  \"note\": null\n}");
    const auto back = read_copy_sidecar(text).value();
    EXPECT_EQ(back.created_unix, 1700000000);
    EXPECT_EQ(back.to_version, "1.21.4");
    EXPECT_EQ(back.note, std::nullopt);
    EXPECT_EQ(copy_sidecar_file_name("1.21.4"), "1.21.4.json");
}

TEST(CopySidecars, RequiredKeysMustBeThereOnce) {
    struct Case {
        std::string_view text;
        std::string_view error;  // empty: reads
    };
    // A repeated key has to be caught while parsing, since a finished JSON object holds one value
    // per key. A negative time is accepted.
    const Case cases[] = {
        {R"({"created_unix":1,"from_version":"a","to_version":"b","note":"x","extra":[1]})", ""},
        {R"({"created_unix":-5,"from_version":"a","to_version":"b"})", ""},
        {R"({"from_version":"a","to_version":"b"})", "missing field `created_unix`"},
        {R"({"created_unix":1,"to_version":"b"})", "missing field `from_version`"},
        {R"({"created_unix":1,"from_version":"a","to_version":"b","to_version":"c"})", "duplicate field `to_version`"},
        {R"({"created_unix":1,"from_version":"a","to_version":"b","note":1})", "invalid type"},
    };
    for (const auto& [text, error] : cases) {
        const auto read = read_copy_sidecar(text);
        if (error.empty()) {
            EXPECT_TRUE(read.has_value()) << text << ": " << read.error();
        } else {
            ASSERT_FALSE(read.has_value()) << text;
            // Only the start is compared, so invalid type may be followed by detail.
            EXPECT_TRUE(read.error().starts_with(error)) << read.error();
        }
    }
    EXPECT_EQ(read_copy_sidecar(cases[0].text)->note, "x");
}

}  // namespace ruvo::resource_packs::copy_sidecar_test

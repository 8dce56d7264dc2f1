// 32-bit floats in records: written in the float's own shortest form, read from any number.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/json/json.hpp"

namespace ruvo::json {
namespace float_codec_test {

struct Gauge {
    std::string label;
    float level = 0.0F;
};

constexpr auto json_fields(For<Gauge>) {
    return record<Gauge>("Gauge", field("label", &Gauge::label), field("level", &Gauge::level));
}

// Widening 0.01F to double before printing would give the long decimal noted below. The cases also
// cover both ends of the range, and whole numbers, which keep their ".0".
TEST(JsonFloatCodec, WritesTheShortestTextOfTheFloat) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.01F, R"({"label":"g","level":0.01})"},   // not 0.009999999776482582
        {0.92F, R"({"label":"g","level":0.92})"},
        {1.0F, R"({"label":"g","level":1.0})"},
        {0.0F, R"({"label":"g","level":0.0})"},
        {-2.5F, R"({"label":"g","level":-2.5})"},
        {16777216.0F, R"({"label":"g","level":16777216.0})"},
        {std::numeric_limits<float>::max(), R"({"label":"g","level":3.4028235e+38})"},
        {std::numeric_limits<float>::denorm_min(), R"({"label":"g","level":1e-45})"},
    };
    // Compares the whole record, so key order and the absence of spaces are checked along with the
    // number.
    for (const Case& c : cases) EXPECT_EQ(write_record_compact(Gauge{"g", c.value}), c.text) << c.value;
}

TEST(JsonFloatCodec, ReadsAnyNumberToTheNearestFloatAndRefusesOtherKinds) {
    EXPECT_EQ(read_text<Gauge>(R"({"label":"g","level":0.01})")->level, 0.01F);
    // Integers are accepted for a float field, though the reverse does not hold: Profile's u32
    // field refuses 8.0.
    EXPECT_EQ(read_text<Gauge>(R"({"label":"g","level":3})")->level, 3.0F);
    EXPECT_EQ(read_text<Gauge>(R"({"label":"g","level":-3})")->level, -3.0F);
    EXPECT_EQ(read_value<Gauge>(nlohmann::ordered_json{{"label", "g"}, {"level", 0.5}})->level, 0.5F);
    // The column is that of the closing quote of "1", the last character of the refused value.
    EXPECT_EQ(read_text<Gauge>(R"({"label":"g","level":"1"})").error(),
              "invalid type: string \"1\", expected f32 at line 1 column 24");

    // The shortest text has to be long enough to pick out this one float again, hence the exact
    // comparison.
    const float back = read_text<Gauge>(write_record_compact(Gauge{"g", 0.1F}))->level;
    EXPECT_EQ(back, 0.1F) << "a written float reads back as itself";
}

}  // namespace float_codec_test
}  // namespace ruvo::json

// The writer: declared key order, omissions, the two layouts, floats and invalid UTF-8.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_fixtures.hpp"

namespace ruvo::json::fixtures {
namespace {

using nlohmann::ordered_json;

// Sets most fields but leaves version and shift alone, because the pretty test needs them at their
// defaults to show that they are omitted.
Profile sample() {
    Profile p;
    p.style = "solid";
    p.video = false;
    p.ram_gb = 8;
    p.jvm_args = {{"1.20", "-Xmx2G"}};
    // `k` is given before `e`, yet the expected texts have `e` first. The null inside `k` is kept,
    // since omission concerns the fields of the record and not the JSON nested in them.
    p.options = {{"k", ordered_json::parse(R"([1, {"a": null}])")}, {"e", ordered_json::object()}};
    // Assigned on purpose, so that the field is left out for its value and not for being
    // untouched.
    p.group = default_group();
    p.mode = Mode::video;
    p.java = 17;
    return p;
}

TEST(JsonWriter, PrettyTextKeepsDeclaredOrderAndLeavesOutOmittedFields) {
    // No version (none), group (default) or shift (0); no final newline.
    EXPECT_EQ(write_record_pretty(sample()),
              "{\n"
              "  \"style\": \"solid\",\n"
              "  \"video\": false,\n"
              "  \"ram_gb\": 8,\n"
              "  \"jvm_args\": {\n"
              "    \"1.20\": \"-Xmx2G\"\n"
              "  },\n"
              "  \"options\": {\n"
              "    \"e\": {},\n"
              "    \"k\": [\n"
              "      1,\n"
              "      {\n"
              "        \"a\": null\n"
              "      }\n"
              "    ]\n"
              "  },\n"
              "  \"mode\": \"video\",\n"
              "  \"java\": 17\n"
              "}");
    // An empty array stays on one line as `[]`, even in the pretty layout.
    EXPECT_EQ(write_record_pretty(Instances{"d", {}}), "{\n  \"active_id\": \"d\",\n  \"instances\": []\n}");
}

TEST(JsonWriter, CompactTextWritesEveryFieldThatIsNotOmitted) {
    Profile p = sample();
    p.version = "1.21";
    p.group = Group{"g", "G", {"x"}};
    p.shift = -3;
    // An empty java is written as null, whereas an empty version is left out: the two fields
    // follow different rules.
    p.java.reset();
    EXPECT_EQ(write_record_compact(p),
              R"({"style":"solid","version":"1.21","video":false,"ram_gb":8,"jvm_args":{"1.20":"-Xmx2G"},)"
              R"("options":{"e":{},"k":[1,{"a":null}]},"group":{"id":"g","name":"G","items":["x"]},)"
              R"("mode":"video","shift":-3,"java":null})");
    EXPECT_EQ(read_text<Profile>(write_record_pretty(p)).value(), p);
    // The omitted fields must come back as their defaults, or the profile read would not equal the
    // sample.
    EXPECT_EQ(read_text<Profile>(write_record_pretty(sample())).value(), sample());
}

TEST(JsonWriter, InvalidUtf8IsReplacedInsteadOfThrowing) {
    // `\xFF` can never occur in UTF-8, and `\xC3` opens a two-byte character that never ends. Each
    // becomes one U+FFFD, the bytes EF BF BD.
    const Instance instance{"a", "b\xFF", "c\xC3"};
    EXPECT_EQ(write_record_compact(instance), "{\"id\":\"a\",\"name\":\"b\xEF\xBF\xBD\",\"path\":\"c\xEF\xBF\xBD\"}");
    EXPECT_EQ(dump_pretty(to_json_value(instance)),
              "{\n  \"id\": \"a\",\n  \"name\": \"b\xEF\xBF\xBD\",\n  \"path\": \"c\xEF\xBF\xBD\"\n}");
}

TEST(JsonWriter, FloatsAreShortestAndReadBackTheSame) {
    // 5e-324 is the smallest positive double. The exact comparison below holds because the
    // shortest text still identifies one double; 8.0 keeps its `.0` and so remains a
    // floating-point number.
    const std::vector<double> values = {0.1, 1e300, 8.0, -0.5, 5e-324, 123456.789};
    const auto written = write_record_compact(values);
    EXPECT_EQ(written, "[0.1,1e+300,8.0,-0.5,5e-324,123456.789]");
    EXPECT_EQ(read_text<std::vector<double>>(written).value(), values);
}

}  // namespace
}  // namespace ruvo::json::fixtures

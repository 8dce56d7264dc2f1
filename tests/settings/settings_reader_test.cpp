// The settings reader from both sources: text (positions, duplicates refused) and parsed values
// (no positions, members in key order).
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings.hpp"

namespace ruvo::settings {
namespace {

using nlohmann::ordered_json;

// Gives an empty string for a document that was read, so a comparison with "" states that it was
// accepted.
std::string text_message(std::string_view text) {
    auto read = read_settings(text);
    return read ? "" : read.error();
}

// The text is parsed into a value first, and that parse throws on broken syntax. Only well-formed
// documents can be passed here; syntax faults are tested through text_message alone.
std::string value_message(std::string_view text) {
    auto read = settings_from_json_value(ordered_json::parse(text));
    return read ? "" : read.error();
}

// Reads a document that both sources must accept and requires equal records. If either refuses it,
// the failure is recorded and a plain Settings is returned, so that neither result is dereferenced
// without a value.
Settings read_from_both(std::string_view text) {
    auto from_text = read_settings(text);
    auto from_value = settings_from_json_value(ordered_json::parse(text));
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a value.
    EXPECT_TRUE(from_text) << text << ": " << from_text.error();
    EXPECT_TRUE(from_value) << text << ": " << from_value.error();
    if (!from_text || !from_value) return {};
    EXPECT_EQ(*from_text, *from_value) << text;
    return *from_text;
}

// The record a document holding only ram_gb gives: every key at its missing-key value.
Settings missing_key_record(std::uint32_t ram_gb) {
    // Starts from the struct's own values and sets those that a missing key gives instead: the
    // background video on, no reactive id or text, and preset revision 0. Revision 0 is also what
    // makes load_settings apply the reactive preset to a file without that key.
    Settings s;
    s.ram_gb = ram_gb;
    s.background_video_enabled = true;
    s.background_reactive_id.reset();
    s.background_reactive_text.reset();
    s.background_preset_revision = 0;
    return s;
}

// The doubled braces are fmt's way to write a literal brace. The prefix before the members is 12
// characters long, so they begin at column 13, from which the columns expected below can be
// counted. The members must not be empty, or a comma would be left before the closing brace.
std::string with_ram(std::string_view members) { return fmt::format(R"({{"ram_gb":4,{}}})", members); }

// Forty well-typed values by position, and one more.
std::string forty_one_elements() {
    // The first forty have the types of their fields, ending with "de" for the last one, so the
    // additional 0 is the first and only fault. It stands at column 213, where the text reader
    // reports it.
    return R"(["frosted","#1d1f23",false,4,null,false,false,false,"blue",true,"reactive",null,null,null,null,)"
           R"(0,null,null,null,null,null,{},0,true,{},false,false,true,false,true,true,true,null,true,true,)"
           R"(false,null,null,{},"de",0])";
}

// One document with the message of each source. The two normally differ only by the position; an
// array that is too long is also worded differently.
struct Refused {
    std::string name;
    std::string document;
    std::string value_message;  // from a parsed value
    std::string text_message;   // from text, with its position
};

// Compares whole messages, so wording, backticks and column are all fixed. The number in "invalid
// length 3" is the position of the first field that may not be left out, ram_gb, and not the
// length of the array: the empty array gives 3 as well. A group needs its id and name, so there an
// empty array gives 0 and an array of one gives 1.
TEST(SettingsReader, RefusesFaultyDocumentsWithTheRecordsWords) {
    // A refused scalar is reported at its last character: in {"ram_gb":-1} the value covers
    // columns 11 and 12, and the column is 12. A list or object of the wrong type is refused
    // before its bracket is consumed, so the column is the one before it: the list given for
    // background_reactive_options opens at 43 and is reported at 42. A missing field or a short
    // array is reported at the closing bracket.
    const std::vector<Refused> cases = {
        {"empty object", "{}", "missing field `ram_gb`", "missing field `ram_gb` at line 1 column 2"},
        {"empty array", "[]", "invalid length 3, expected struct Settings with 40 elements",
         "invalid length 3, expected struct Settings with 40 elements at line 1 column 2"},
        {"array of one", R"(["frosted"])", "invalid length 3, expected struct Settings with 40 elements",
         "invalid length 3, expected struct Settings with 40 elements at line 1 column 11"},
        {"array of three", R"(["frosted","#000000",true])",
         "invalid length 3, expected struct Settings with 40 elements",
         "invalid length 3, expected struct Settings with 40 elements at line 1 column 26"},
        {"array of 41", forty_one_elements(), "invalid length 41, expected fewer elements in array",
         "trailing characters at line 1 column 213"},
        {"a string holding a record", R"("{\"ram_gb\":4}")",
         R"(invalid type: string "{\"ram_gb\":4}", expected struct Settings)",
         R"(invalid type: string "{\"ram_gb\":4}", expected struct Settings at line 1 column 16)"},
        {"null", "null", "invalid type: null, expected struct Settings",
         "invalid type: null, expected struct Settings at line 1 column 4"},
        {"a number", "4", "invalid type: integer `4`, expected struct Settings",
         "invalid type: integer `4`, expected struct Settings at line 1 column 1"},
        {"glass_style null", with_ram(R"("glass_style":null)"), "invalid type: null, expected a string",
         "invalid type: null, expected a string at line 1 column 30"},
        {"ram_gb -1", R"({"ram_gb":-1})", "invalid value: integer `-1`, expected u32",
         "invalid value: integer `-1`, expected u32 at line 1 column 12"},
        {"ram_gb 4.5", R"({"ram_gb":4.5})", "invalid type: floating point `4.5`, expected u32",
         "invalid type: floating point `4.5`, expected u32 at line 1 column 13"},
        {"ram_gb 8.0", R"({"ram_gb":8.0})", "invalid type: floating point `8.0`, expected u32",
         "invalid type: floating point `8.0`, expected u32 at line 1 column 13"},
        {"ram_gb 8e0", R"({"ram_gb":8e0})", "invalid type: floating point `8.0`, expected u32",
         "invalid type: floating point `8.0`, expected u32 at line 1 column 13"},
        {"ram_gb 2^32", R"({"ram_gb":4294967296})", "invalid value: integer `4294967296`, expected u32",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
        {"ram_gb as a string", R"({"ram_gb":"4"})", R"(invalid type: string "4", expected u32)",
         R"(invalid type: string "4", expected u32 at line 1 column 13)"},
        {"shift 2^31", with_ram(R"("background_accent_shift":2147483648)"),
         "invalid value: integer `2147483648`, expected i32",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 48"},
        {"boolean as 1", with_ram(R"("solid_follow_accent":1)"), "invalid type: integer `1`, expected a boolean",
         "invalid type: integer `1`, expected a boolean at line 1 column 35"},
        {"jvm args with null", with_ram(R"("version_jvm_args":{"1.21":null})"),
         "invalid type: null, expected a string", "invalid type: null, expected a string at line 1 column 43"},
        {"reactive options as a list", with_ram(R"("background_reactive_options":[])"),
         "invalid type: sequence, expected a map", "invalid type: sequence, expected a map at line 1 column 42"},
        {"a type fault before a missing ram_gb", R"({"glass_style":1})",
         "invalid type: integer `1`, expected a string",
         "invalid type: integer `1`, expected a string at line 1 column 16"},
        // Slideshow groups, read inside the record.
        {"groups null", with_ram(R"("background_slideshow_groups":null)"),
         "invalid type: null, expected struct SlideshowGroups",
         "invalid type: null, expected struct SlideshowGroups at line 1 column 46"},
        {"a set null", with_ram(R"("background_slideshow_groups":{"default":null})"),
         "invalid type: null, expected struct SlideshowGroupSet",
         "invalid type: null, expected struct SlideshowGroupSet at line 1 column 57"},
        {"active null", with_ram(R"("background_slideshow_groups":{"custom":{"active":null}})"),
         "invalid type: null, expected a string", "invalid type: null, expected a string at line 1 column 66"},
        {"groups of a set null", with_ram(R"("background_slideshow_groups":{"custom":{"groups":null}})"),
         "invalid type: null, expected a sequence",
         "invalid type: null, expected a sequence at line 1 column 66"},
        {"an item 5",
         with_ram(R"("background_slideshow_groups":{"custom":{"groups":[{"id":"a","name":"A","items":[5]}]}})"),
         "invalid type: integer `5`, expected a string",
         "invalid type: integer `5`, expected a string at line 1 column 94"},
        {"a group without name", with_ram(R"("background_slideshow_groups":{"custom":{"groups":[{"id":"a"}]}})"),
         "missing field `name`", "missing field `name` at line 1 column 73"},
        {"a group of one element", with_ram(R"("background_slideshow_groups":{"custom":{"groups":[["a"]]}})"),
         "invalid length 1, expected struct SlideshowGroup with 3 elements",
         "invalid length 1, expected struct SlideshowGroup with 3 elements at line 1 column 68"},
        {"a group of no element", with_ram(R"("background_slideshow_groups":{"custom":{"groups":[[]]}})"),
         "invalid length 0, expected struct SlideshowGroup with 3 elements",
         "invalid length 0, expected struct SlideshowGroup with 3 elements at line 1 column 65"},
        {"four sets", with_ram(R"("background_slideshow_groups":[{},{},{},{}])"),
         "invalid length 4, expected fewer elements in array", "trailing characters at line 1 column 53"},
    };
    // Each document goes through both readers, and the case name is printed because many documents
    // look alike.
    for (const auto& c : cases) {
        EXPECT_EQ(value_message(c.document), c.value_message) << c.name;
        EXPECT_EQ(text_message(c.document), c.text_message) << c.name;
    }
}

// The refusal comes as soon as the second key is read, before its value: in the first case that
// key covers columns 13 to 20, and 20 is reported. This holds for the fields of a record; the free
// maps for JVM arguments and reactive options accept a repeated key.
TEST(SettingsReader, RefusesKeysGivenTwiceInText) {
    // The same documents as values keep the last occurrence; text refuses the second key.
    const struct {
        std::string document;
        std::string message;
    } cases[] = {
        {R"({"ram_gb":4,"ram_gb":4})", "duplicate field `ram_gb` at line 1 column 20"},
        {R"({"ram_gb":4,"glass_style":"liquid","glass_style":"solid"})",
         "duplicate field `glass_style` at line 1 column 48"},
        {with_ram(R"("background_slideshow_groups":{"default":{},"default":{}})"),
         "duplicate field `default` at line 1 column 65"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_message(c.document), c.message) << c.document;
        // The parse into a value has already dropped the earlier occurrence, so the value reader
        // sees one key and must accept the document.
        EXPECT_EQ(value_message(c.document), "") << c.document;
    }
}

// Also fixes the shortest array that is accepted: ram_gb is at position 3, so four elements are
// enough and the other 36 fields take their missing-key values, just as in an object.
TEST(SettingsReader, GivesMissingKeysTheirReaderValuesNotTheRecordDefault) {
    EXPECT_EQ(read_from_both(R"({"ram_gb":8})"), missing_key_record(8));
    // The array form: positions 0 to 3 given, the rest absent.
    Settings four = missing_key_record(6);
    four.glass_style = "solid";
    four.solid_color = "#000000";
    four.solid_follow_accent = true;
    EXPECT_EQ(read_from_both(R"(["solid","#000000",true,6])"), four);
}

// Each case names the document and the one change it makes to the record of missing keys. Zero and
// the largest u32 are both accepted for ram_gb, a java_major_version of 0 stays a present value
// and is not taken for null, and a shift of 500 or -5 passes through without being limited.
TEST(SettingsReader, ReadsEdgeValuesOfEachKind) {
    const struct {
        std::string document;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(Settings&);
    } cases[] = {
        {R"({"ram_gb":0})", [](Settings& s) { s.ram_gb = 0; }},
        {R"({"ram_gb":4294967295})", [](Settings& s) { s.ram_gb = 4294967295u; }},
        {with_ram(R"("selected_version":null,"java_major_version":null)"), [](Settings&) {}},
        {with_ram(R"("java_major_version":0)"), [](Settings& s) { s.java_major_version = 0; }},
        {with_ram(R"("background_accent_shift":-5)"), [](Settings& s) { s.background_accent_shift = -5; }},
        {with_ram(R"("background_accent_shift":500)"), [](Settings& s) { s.background_accent_shift = 500; }},
        {with_ram(R"("Glass_Style":"solid")"), [](Settings&) {}},
        {with_ram(R"("unknown":{"a":[[[{"b":null}]]],"c":[1,2,{}]})"), [](Settings&) {}},
        {with_ram(R"("background_reactive_options":{"k":1,"k":[null,{"x":true}],"n":null})"),
         [](Settings& s) {
             // In these maps the last value of a repeated key wins, from text too, and a null
             // value stays as a member instead of removing its key.
             s.background_reactive_options = {{"k", ordered_json::parse(R"([null,{"x":true}])")}, {"n", nullptr}};
         }},
        {with_ram(R"("version_jvm_args":{"1.21":"-Xss2m","1.21":"-Xss4m"})"),
         [](Settings& s) { s.version_jvm_args = {{"1.21", "-Xss4m"}}; }},
    };
    for (const auto& c : cases) {
        // with_ram writes 4, so the expected record starts there; the first two cases replace it
        // through their change.
        Settings expected = missing_key_record(4);
        c.change(expected);
        EXPECT_EQ(read_from_both(c.document), expected) << c.document;
    }
}

// An object names its sets and fields, while an array gives them by position: default, reactive,
// custom for the sets, active and then groups within a set, and id, name, items within a group.
// What is left out takes its default, so a set without active gets "all", and an unknown member
// such as "color" is ignored.
TEST(SettingsReader, ReadsSlideshowGroupsInBothForms) {
    const SlideshowGroupSet plain;
    const struct {
        std::string groups;
        SlideshowGroups expected;
    } cases[] = {
        {"{}", {}},
        {R"({"default":{}})", {}},
        {"[]", {}},
        {R"({"custom":{"groups":[{"id":"a","name":"A"}],"color":"red"}})",
         {plain, plain, {"all", {{"a", "A", {}}}}}},
        {R"([{"active":"x"}])", {{"x", {}}, plain, plain}},
        {R"({"default":["g1"]})", {{"g1", {}}, plain, plain}},
        {R"({"reactive":{"groups":[["a","A",["one","two"]]]}})", {plain, {"all", {{"a", "A", {"one", "two"}}}}, plain}},
    };
    for (const auto& c : cases) {
        Settings expected = missing_key_record(4);
        // Replaces only the groups, so a fault in reading them that disturbed another field would
        // show in the comparison as well.
        expected.background_slideshow_groups = c.expected;
        EXPECT_EQ(read_from_both(with_ram(R"("background_slideshow_groups":)" + c.groups)), expected) << c.groups;
    }
}

// Only the text reader is asked here. For 127 levels the helper writes 125 arrays inside the
// options map inside the record; one array more must be refused.
TEST(SettingsReader, NestsValuesUpTo127LevelsInText) {
    const auto nested = [](int levels) {
        // The record is the first level, the options map the second.
        const int arrays = levels - 2;
        // The brace added at the end closes the options map, and with_ram closes the record.
        return with_ram(R"("background_reactive_options":{"deep":)" + std::string(arrays, '[') +
                        std::string(arrays, ']') + "}");
    };
    EXPECT_TRUE(read_settings(nested(127)));
    const auto too_deep = read_settings(nested(128));
    // Stops here if the document was read, since error() below needs a refusal.
    ASSERT_FALSE(too_deep);
    EXPECT_NE(too_deep.error().find("recursion limit"), std::string::npos) << too_deep.error();
}

// The record ends at column 12 and a blank follows, so the second object is reported at its
// opening brace, column 14. For blank and empty text only a refusal is required, whatever its
// wording.
TEST(SettingsReader, RefusesWhatFollowsTheRecordAndBlankText) {
    EXPECT_EQ(text_message(R"({"ram_gb":4} {})"), "trailing characters at line 1 column 14");
    EXPECT_NE(text_message("  \n "), "");
    EXPECT_NE(text_message(""), "");
}

}  // namespace
}  // namespace ruvo::settings

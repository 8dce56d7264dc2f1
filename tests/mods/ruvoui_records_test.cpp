// The interface mod's records: golden store and marker files, compact answers, and the strict
// reading rules.

#include "mods/ruvoui_records.hpp"

#include <gtest/gtest.h>

namespace ruvo::mods {
namespace {

// Each optional field but `uploaded_at` is set, so one record shows both a written value and a
// null. The blanks around the digest are deliberate: writer and reader must both leave the text as
// it is, and a trim on either side would break the comparisons below.
RuvoUiInstallState sample_record() {
    return RuvoUiInstallState{.version = "2.0",
                              .last_updated = "2025-01-01T10:00:00Z",
                              .uploaded_at = std::nullopt,
                              .downloaded_at = "2025-03-01T18:04:05Z",
                              .filename = "ruvoui-2.0.jar",
                              .minecraft = "neoforge-1.21.1",
                              .source = "rudovevuzeva",
                              .sha256 = " ABC "};
}

TEST(RuvoUiRecords, StoreAndMarkerAreWrittenPrettyInFieldOrderWithNullsAndNoFinalLineBreak) {
    const std::string marker = R"({
  "version": "2.0",
  "last_updated": "2025-01-01T10:00:00Z",
  "uploaded_at": null,
  "downloaded_at": "2025-03-01T18:04:05Z",
  "filename": "ruvoui-2.0.jar",
  "minecraft": "neoforge-1.21.1",
  "source": "rudovevuzeva",
  "sha256": " ABC "
})";
    EXPECT_EQ(write_ruvoui_install_state_pretty(sample_record()), marker);

    // A store without entries still writes its map, as `{}` on one line instead of a bracket pair
    // opened over two lines.
    RuvoUiExternalAppStore store;
    EXPECT_EQ(write_ruvoui_app_store_pretty(store), "{\n  \"by_minecraft\": {}\n}");
    store.by_minecraft["neoforge-1.21.1"] = sample_record();
    const auto text = write_ruvoui_app_store_pretty(store);
    // Only the start is compared, enough to pin the nesting: two blanks for each level, so the
    // fields of a record that stood at two blanks in the marker stand at six here. The rest of the
    // text is covered by reading it back.
    EXPECT_TRUE(text.starts_with("{\n  \"by_minecraft\": {\n    \"neoforge-1.21.1\": {\n      \"version\": \"2.0\",\n"))
        << text;
    auto back = read_ruvoui_app_store(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->by_minecraft.at("neoforge-1.21.1"), sample_record());
}

TEST(RuvoUiRecords, AnswersAndEventsAreCompact) {
    // Fields left unset here must appear in the answer as null, not be left out, so a reader finds
    // the same keys on success and on failure.
    const RuvoUiEnsureResult failed{.status = RuvoUiStatus::failed, .version = "2.0", .error = "RuvoUI SHA256 mismatch"};
    EXPECT_EQ(write_ruvoui_ensure_result(failed),
              R"({"status":"failed","filename":null,"version":"2.0","error":"RuvoUI SHA256 mismatch","last_updated":null,"downloaded_at":null})");
    // `progress` is a float and has to be printed as one. Widened to double before printing, 0.85F
    // would come out as 0.8500000238418579 and the golden text would no longer match.
    const RuvoUiProgressPayload progress{
        .phase = RuvoUiPhase::download, .filename = "ruvoui.jar", .version = "2.0", .downloaded = 17, .progress = 0.85F};
    EXPECT_EQ(write_ruvoui_progress(progress),
              R"({"phase":"download","filename":"ruvoui.jar","version":"2.0","downloaded":17,"total":null,"progress":0.85})");
    // A whole number keeps its ".0", so 1.0F is not written as a bare 1.
    EXPECT_EQ(write_ruvoui_mods_progress({.message = "Downloading ruvoui.jar", .progress = 1.0F}),
              R"({"message":"Downloading ruvoui.jar","progress":1.0})");
}

TEST(RuvoUiRecords, MarkerReadingIsStrict) {
    // The braces are left off so that a case can append more keys before closing the object. These
    // three keys are enough for a record to read; `minecraft` is not among them.
    const std::string base = R"("version":"1","filename":"ruvoui.jar","source":"s")";
    struct Case {
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"{" + base + "}", true},
        {"{" + base + "}\n\n \t\r\n", true},                    // blank lines after it
        {"{" + base + R"(,"extra":{"deep":[1,2]}})", true},      // unknown keys skipped
        {"{" + base + "}{}", false},                            // a second value
        {"{" + base + R"(,"sha256":5})", false},                 // wrong type in an optional field
        {R"({"version":"1","filename":"ruvoui.jar"})", false},  // no source
        {"{" + base + R"(,"version":"2"})", false},              // a key twice
        {"[\"1\",null,null,null,\"ruvoui.jar\",\"\",\"s\",null]", false},  // an object only
        {"{" + base + R"(,"last_updated":null})", true},
    };
    // Just success or failure is compared, and the text is printed on a mismatch because the cases
    // have no names.
    for (const auto& c : cases) EXPECT_EQ(read_ruvoui_install_state(c.text).has_value(), c.reads) << c.text;
    // A missing `minecraft` does not fail the reading as a missing `source` does; the field comes
    // back as an empty string.
    auto no_key = read_ruvoui_install_state("{" + base + "}");
    ASSERT_TRUE(no_key);
    EXPECT_EQ(no_key->minecraft, "");
}

TEST(RuvoUiRecords, StoreReadsEmptyFormsAlikeAndKeepsTheLastOfATwiceNamedKey) {
    // A missing map, an empty map and an object with nothing but unknown keys must all read as a
    // store without entries, not as errors.
    for (const char* empty : {"{}", R"({"by_minecraft":{}})", R"({"other":1})"}) {
        auto store = read_ruvoui_app_store(empty);
        ASSERT_TRUE(store) << empty;
        EXPECT_TRUE(store->by_minecraft.empty()) << empty;
    }
    // Map keys follow a looser rule than the fields of a record: a record that names "version"
    // twice is refused, while a store that names "1.21" twice reads, and the later entry, version
    // "b", replaces the earlier one.
    auto twice = read_ruvoui_app_store(
        R"({"by_minecraft":{"1.21":{"version":"a","filename":"f","source":"s"},"1.21":{"version":"b","filename":"f","source":"s"}}})");
    ASSERT_TRUE(twice) << twice.error();
    EXPECT_EQ(twice->by_minecraft.at("1.21").version, "b");
}

}  // namespace
}  // namespace ruvo::mods

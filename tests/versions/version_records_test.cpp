/*
 * Reads version records, manifests, asset indexes and loader records from JSON text and checks
 * both the values and the exact error texts. Published fixtures show that real documents read, and
 * short one-line documents then pin down single failures with their columns, nesting limits and
 * defaults. Each reader returns either a record or an error, so a test asserts which one it has
 * before using it. The one-line record is the shared base of many cases: adding to it or changing
 * its length shifts the columns that those cases expect.
 */
#include "versions/records/version.hpp"

#include <string>

#include <gtest/gtest.h>

#include "published_fixtures.hpp"
#include "support/text.hpp"

namespace ruvo::versions {
namespace {

using ruvo::test::read_published_fixture;

// Covers the records with one text of arguments as well as those with argument lists. None of them
// names a base, so each can be loaded without a chain.
TEST(PublishedVersionRecords, EveryMojangRecordReads) {
    for (const char* id : {"1.8.9", "1.12.2", "1.16.5", "1.20.1", "26.2"}) {
        const auto text = read_published_fixture(std::string("mojang/versions/") + id + ".json");
        const auto details = read_version_details(text);
        ASSERT_TRUE(details) << id << ": " << details.error();
        EXPECT_EQ(details->id, id);
        EXPECT_FALSE(details->libraries.empty()) << id;
        EXPECT_FALSE(details->main_class.empty()) << id;
        EXPECT_FALSE(details->inherits_from) << id;
    }
}

// Exact values from the fixture, so a field read from the wrong key or left at its default would
// show. This record has the list form of the arguments, and the older single text is therefore
// unset.
TEST(PublishedVersionRecords, RecordOf1201HoldsWhatTheLaunchReads) {
    const auto details = read_version_details(read_published_fixture("mojang/versions/1.20.1.json"));
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->type, "release");
    EXPECT_EQ(details->libraries.size(), 88u);
    EXPECT_EQ(details->asset_index.id, "5");
    EXPECT_EQ(details->downloads.client.sha1, "0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838");
    ASSERT_TRUE(details->java_version);
    EXPECT_EQ(details->java_version->major_version, 17u);
    EXPECT_EQ(details->java_version->component, "java-runtime-gamma");
    ASSERT_TRUE(details->arguments);
    EXPECT_FALSE(details->arguments->jvm.empty());
    EXPECT_FALSE(details->minecraft_arguments);
}

// The opposite of 1.20.1: one text of arguments and no lists. Natives are optional on each
// library, so it is enough that some libraries have them.
TEST(PublishedVersionRecords, OldRecordHasItsOneTextArgumentsAndNatives) {
    const auto details = read_version_details(read_published_fixture("mojang/versions/1.8.9.json"));
    ASSERT_TRUE(details) << details.error();
    EXPECT_TRUE(details->minecraft_arguments);
    EXPECT_FALSE(details->arguments);
    const auto natives = std::ranges::count_if(details->libraries, [](const Library& l) { return l.natives.has_value(); });
    EXPECT_GT(natives, 0);
}

// The same text goes through two readers that keep different fields: the tests take the SHA-1 from
// one form and the type from the other. Equal sizes and equal first ids show that both keep the
// entries and their order.
TEST(PublishedVersionRecords, ManifestReadsInBothForms) {
    const auto text = read_published_fixture("mojang/version_manifest_v2.json");
    const auto manifest = read_version_manifest(text);
    ASSERT_TRUE(manifest) << manifest.error();
    const auto server_manifest = read_server_manifest(text);
    ASSERT_TRUE(server_manifest) << server_manifest.error();
    ASSERT_FALSE(manifest->versions.empty());
    ASSERT_EQ(manifest->versions.size(), server_manifest->versions.size());
    const auto found = std::ranges::find(manifest->versions, "1.20.1", &ManifestEntry::id);
    ASSERT_NE(found, manifest->versions.end());
    // A SHA-1 written in hexadecimal has 40 characters.
    EXPECT_EQ(found->sha1.size(), 40u);
    EXPECT_EQ(server_manifest->versions.front().id, manifest->versions.front().id);
    EXPECT_FALSE(server_manifest->versions.front().type.empty());
}

// Loader records have no downloads of their own, so the loader reader accepts them and the version
// reader must refuse them. Only the start of the error is compared, since the line depends on how
// each fixture is laid out.
TEST(PublishedVersionRecords, LoaderRecordsReadAsLoaderAndFailAsVersionOnDownloads) {
    for (const char* path : {"forge/version_manifests/1.20.1-47.2.0.json", "neoforge/version_manifests/21.1.248.json"}) {
        const auto text = read_published_fixture(path);
        const auto loader = read_loader_version_json(text);
        ASSERT_TRUE(loader) << path << ": " << loader.error();
        EXPECT_FALSE(loader->libraries.empty()) << path;
        EXPECT_FALSE(loader->main_class.empty()) << path;
        ASSERT_TRUE(loader->arguments) << path;

        const auto details = read_version_details(text);
        ASSERT_FALSE(details) << path;
        EXPECT_TRUE(details.error().starts_with("missing field `downloads` at line ")) << details.error();
    }
}

// One-line documents and the exact text each gives.
struct RecordFailureCase {
    const char* what;
    std::string text;
    std::string error;
};

// Takes any reader whose result has an error text, so one table form serves manifests, versions
// and asset indexes. The text must match in full, column included, and the first document that
// reads without an error ends the check.
template <class Read>
void expect_record_failures(Read read, const std::vector<RecordFailureCase>& cases) {
    for (const auto& c : cases) {
        const auto result = read(c.text);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
    }
}

// A version record with everything required; `extra` goes before the closing brace.
std::string one_line_version_record(std::string_view extra = {}) {
    // The extra text has to bring its own leading comma, because it follows directly after the
    // main class.
    return std::string(R"({"id":"x","type":"release","downloads":{"client":{"sha1":"s","url":"u"}},)"
                       R"("libraries":[],"assetIndex":{"id":"5","sha1":"s","url":"u"},"mainClass":"M")") +
           std::string(extra) + "}";
}

// Columns count from 1 and mark where the reader noticed the problem. An absent key is noticed at
// the closing brace of its object: in the first case the entry starts at column 14 and its brace
// is at 33. A repeated key is noticed at the end of its second name, column 25, before its value
// is read.
TEST(VersionRecordFailures, EachFailureNamesItsPlace) {
    expect_record_failures(read_version_manifest,
                    {
                        {"missing key", R"({"versions":[{"id":"a","url":"u"}]})",
                         "missing field `sha1` at line 1 column 33"},
                        {"repeated key", R"({"versions":[],"versions":[]})",
                         "duplicate field `versions` at line 1 column 25"},
                        {"text after the document", R"({"versions":[]} x)", "trailing characters at line 1 column 17"},
                        {"trailing comma", R"({"versions":[],})", "trailing comma at line 1 column 16"},
                        {"comment", R"({"versions":[] /* c */})", "expected `,` or `}` at line 1 column 16"},
                        {"no value", R"({"versions":})", "expected value at line 1 column 13"},
                        {"unclosed", R"({"versions":[])", "EOF while parsing an object at line 1 column 14"},
                        // Records take no array form here, although the reader could.
                        {"array form", R"([[]])", "invalid type: sequence, expected struct VersionManifest at line 1 column 0"},
                        {"wrong element", R"({"versions":[1]})",
                         "invalid type: integer `1`, expected struct ManifestEntry at line 1 column 14"},
                    });
    // When several keys are absent only one is named: the second case lacks both downloads and the
    // asset index, and downloads is reported. A null is refused for a required text and also for
    // library downloads, which may be left out but not be null. The number 4294967296 is one more
    // than a u32 can hold. The library cases swap the 14 characters of "libraries":[] for a filled
    // list.
    expect_record_failures(read_version_details,
                    {
                        {"null type", R"({"type":null})", "invalid type: null, expected a string at line 1 column 12"},
                        {"no downloads nor asset index", R"({"id":"x","type":"t","libraries":[],"mainClass":"M"})",
                         "missing field `downloads` at line 1 column 52"},
                        {"javaVersion without majorVersion", one_line_version_record(R"(,"javaVersion":{"component":"c"})"),
                         "missing field `majorVersion` at line 1 column 180"},
                        {"majorVersion beyond u32", one_line_version_record(R"(,"javaVersion":{"majorVersion":4294967296})"),
                         "invalid value: integer `4294967296`, expected u32 at line 1 column 189"},
                        {"arguments without jvm", one_line_version_record(R"(,"arguments":{"game":[]})"),
                         "missing field `jvm` at line 1 column 172"},
                        {"null library downloads", one_line_version_record().replace(one_line_version_record().find("\"libraries\":[]"),
                                                                            14, R"("libraries":[{"name":"a:b:1","downloads":null}])"),
                         "invalid type: null, expected struct LibraryDownloads at line 1 column 118"},
                        {"artifact without path",
                         one_line_version_record().replace(one_line_version_record().find("\"libraries\":[]"), 14,
                                                  R"("libraries":[{"name":"a:b:1","downloads":{"artifact":{"url":"u"}}}])"),
                         "missing field `path` at line 1 column 137"},
                        {"null artifact sha1",
                         one_line_version_record().replace(one_line_version_record().find("\"libraries\":[]"), 14,
                                                  R"("libraries":[{"name":"a:b:1","downloads":{"artifact":{"path":"p","sha1":null}}}])"),
                         "invalid type: null, expected a string at line 1 column 149"},
                    });
    // A size must be written as a whole number. 1024.0 and 1e3 have whole values but count as
    // floating point, so their type is wrong, and the text shows 1e3 as 1000.0. For -1 the type is
    // right and the value is out of range, which gives the other wording.
    expect_record_failures(read_asset_index,
                    {
                        {"fractional size", R"({"objects":{"a":{"hash":"h","size":1024.0}}})",
                         "invalid type: floating point `1024.0`, expected u64 at line 1 column 41"},
                        {"exponent size", R"({"objects":{"a":{"hash":"h","size":1e3}}})",
                         "invalid type: floating point `1000.0`, expected u64 at line 1 column 38"},
                        {"negative size", R"({"objects":{"a":{"hash":"h","size":-1}}})",
                         "invalid value: integer `-1`, expected u64 at line 1 column 37"},
                    });
}

// The game list is the third level, so 124 nested lists reach 3 + 124 = 127 and are read, while
// 125 reach 128 and fail.
TEST(VersionRecordFailures, ReadValuesNestAtMost127Levels) {
    // The record itself is one level and its arguments object another.
    const auto nested = [](std::size_t levels) {
        return one_line_version_record(R"(,"arguments":{"game":[)" + ruvo::test::repeat("[", levels) +
                              ruvo::test::repeat("]", levels) + R"(],"jvm":[]})");
    };
    EXPECT_TRUE(read_version_details(nested(124))) << read_version_details(nested(124)).error();
    const auto deep = read_version_details(nested(125));
    ASSERT_FALSE(deep);
    EXPECT_TRUE(deep.error().starts_with("recursion limit exceeded at line 1 column ")) << deep.error();

    // Skipped values have no limit.
    const auto skipped = one_line_version_record(R"(,"logging":)" + ruvo::test::repeat("[", 5000) + ruvo::test::repeat("]", 5000));
    // The logging key is not one that the record reads, so its value is passed over without
    // building it, and 5000 levels do no harm.
    EXPECT_TRUE(read_version_details(skipped)) << read_version_details(skipped).error();
}

// Null counts as unset for these three keys, unlike the required texts, where it is an error.
TEST(VersionRecordPresence, OptionalKeysTakeNullAndDefaultedKeysTheirDefaults) {
    const auto nulls =
        read_version_details(one_line_version_record(R"(,"javaVersion":null,"inheritsFrom":null,"arguments":null)"));
    ASSERT_TRUE(nulls) << nulls.error();
    EXPECT_FALSE(nulls->java_version);
    EXPECT_FALSE(nulls->inherits_from);
    EXPECT_FALSE(nulls->arguments);

    // A written 0 is accepted as a value. Leaving majorVersion out is an error, so it is not a
    // default standing in for an absent key.
    const auto zero = read_version_details(one_line_version_record(R"(,"javaVersion":{"majorVersion":0})"));
    ASSERT_TRUE(zero) << zero.error();
    EXPECT_EQ(zero->java_version->major_version, 0u);

    // The entries of an asset index form a map with free keys, so a repeated name is no error
    // here, unlike a repeated field of a record. The first entry also shows that the size may be
    // left out.
    const auto index = read_asset_index(R"({"objects":{"a":{"hash":"1"},"a":{"hash":"2","size":7}}})");
    ASSERT_TRUE(index) << index.error();
    ASSERT_EQ(index->objects.size(), 1u);  // a map keeps the later entry
    EXPECT_EQ(index->objects.at("a"), (AssetObject{"2", 7}));

    // Loader records are read more loosely than version records: the libraries may be absent, and
    // so may the jvm list, which a version record's arguments must have.
    const auto loader = read_loader_version_json(R"({"id":"l","mainClass":"M","arguments":{"game":["--x"]}})");
    ASSERT_TRUE(loader) << loader.error();
    EXPECT_TRUE(loader->libraries.empty());
    EXPECT_EQ(loader->arguments->game.size(), 1u);
    EXPECT_TRUE(loader->arguments->jvm.empty());

    // Only the path is required in an artifact. The absent texts become empty, and the unknown key
    // "extra" is skipped together with the object and list inside it.
    const auto artifact = read_version_details(one_line_version_record().replace(
        one_line_version_record().find("\"libraries\":[]"), 14,
        R"("libraries":[{"name":"a:b:1","downloads":{"artifact":{"path":"p","size":5,"extra":{"a":[1]}}}}])"));
    ASSERT_TRUE(artifact) << artifact.error();
    EXPECT_EQ(artifact->libraries.at(0).downloads.artifact, (LibraryArtifact{"p", "", "", 5}));
}

// An absent versions key gives an empty list, and the isSnapshot key beside it does not get in the
// way. The order of the versions is kept.
TEST(SmallRecords, NeoForgeListAndSidedData) {
    const auto empty = read_neoforge_version_list("{}");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->versions.empty());
    const auto list = read_neoforge_version_list(R"({"isSnapshot":false,"versions":["21.1.1","21.1.2"]})");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->versions, (std::vector<std::string>{"21.1.1", "21.1.2"}));

    // An absent client side reads as an empty text, but a null one is refused. The default covers
    // the lack of the key and not a null value; column 14 is the end of that null.
    EXPECT_EQ(read_sided_data(R"({"client":"[a:b:1]","server":"x"})").value().client, "[a:b:1]");
    EXPECT_EQ(read_sided_data(R"({"server":"x"})").value().client, "");
    EXPECT_EQ(read_sided_data(R"({"client":null})").error(), "invalid type: null, expected a string at line 1 column 14");
}

}  // namespace
}  // namespace ruvo::versions

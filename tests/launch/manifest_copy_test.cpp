// The version manifest's copy: it serves only for the very bytes it was made from, and only whole.

#include "launch/manifest_copy.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>


namespace ruvo::launch {
namespace {

using versions::ManifestEntry;

// Checks a text form of the version manifest that lets an entry be found without reading the JSON
// again. A copy is a header line with the number of entries, then the entry lines, then the
// manifest's own bytes. The tests build a small manifest, make its copy, damage one or the other
// and look up an id. A damaged or foreign copy must give no answer, upon which the manifest itself
// is read and a new copy made.
std::string manifest_json(const std::vector<ManifestEntry>& entries) {
    std::string text = R"({"latest":{"release":"1.20.1","snapshot":"1.20.1"},"versions":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += (i ? "," : "") + std::string(R"({"id":")") + entries[i].id + R"(","type":"release","url":")" + entries[i].url +
                R"(","time":"2023-06-12T13:25:51+00:00","releaseTime":"2023-06-12T13:25:51+00:00","sha1":")" +
                entries[i].sha1 + R"(","complianceLevel":1})";
    }
    return text + "]}";
}

// The order matters: "1.20" appears twice, and the first of the two must win. "1.20.1" stands
// ahead of both, so a search by prefix alone would return the wrong entry.
const std::vector<ManifestEntry> entries = {
    {.id = "1.20.1", .url = "https://meta.example/1.20.1.json", .sha1 = std::string(40, 'a')},
    {.id = "1.20", .url = "https://meta.example/1.20.json", .sha1 = std::string(40, 'b')},
    {.id = "3D Shareware v1.34", .url = "https://meta.example/3d.json", .sha1 = std::string(40, 'c')},
    {.id = "1.20", .url = "https://meta.example/second-1.20.json", .sha1 = std::string(40, 'd')},
};

TEST(ManifestCopy, ServesOnlyAWholeCopyOfTheSameBytes) {
    const std::string body = manifest_json(entries);
    const std::string copy = format_manifest_copy(body, entries).value();
    const std::string header = copy.substr(0, copy.find('\n') + 1);
    // What lies between the header and the manifest's bytes at the end, that is, the entry lines.
    const std::string lines = copy.substr(header.size(), copy.size() - header.size() - body.size());
    std::string one_byte_off = body;
    // Flips one bit in the middle and keeps the length, so comparing sizes alone wouldn't notice.
    one_byte_off[one_byte_off.size() / 2] ^= 1;
    struct Case {
        const char* name;
        std::string copy;
        std::string body;
        std::string id;
        std::optional<ManifestFacts> expected;
    };
    // Two kinds of miss are told apart: a count of 4 without an entry means a sound copy of a
    // manifest that lacks the id, while no value at all means the copy can't be used. In "cut
    // short" copy and manifest both lose their last byte and still match at the end. The header's
    // first 24 characters run up to the count, so `substr(25)` also drops the count, the single
    // digit 4.
    const std::vector<Case> cases = {
        {"an entry", copy, body, "1.20.1", ManifestFacts{4, entries[0]}},
        {"a name with spaces", copy, body, "3D Shareware v1.34", ManifestFacts{4, entries[2]}},
        {"the first of two, not a longer id", copy, body, "1.20", ManifestFacts{4, entries[1]}},
        {"an id the manifest lacks", copy, body, "1.21", ManifestFacts{4, std::nullopt}},
        {"an id that is a prefix of one", copy, body, "1.2", ManifestFacts{4, std::nullopt}},
        {"bytes one bit off", copy, one_byte_off, "1.20.1", std::nullopt},
        {"fewer bytes", copy, body.substr(1), "1.20.1", std::nullopt},
        {"a line missing", header + lines.substr(lines.find('\n') + 1) + body, body, "1.20.1", std::nullopt},
        {"cut short", copy.substr(0, copy.size() - 1), body.substr(0, body.size() - 1), "1.20.1", std::nullopt},
        {"the header only", header, body, "1.20.1", std::nullopt},
        {"another format", "ruvo-version-manifest 1 " + copy.substr(24), body, "1.20.1", std::nullopt},
        {"a count that is no number", "ruvo-version-manifest 2 x" + copy.substr(25), body, "1.20.1", std::nullopt},
        {"nothing", "", body, "1.20.1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manifest_facts_from_copy(c.copy, c.body, c.id), c.expected) << c.name;
    }
}

// A tab or a line break inside an id would upset the layout of the lines. One such entry rejects
// the whole copy; it isn't just left out.
TEST(ManifestCopy, AnEntryALineCannotCarryMakesNoCopy) {
    for (const char* id : {"1.20\t1", "1.20\n1", "1.20\r"}) {
        auto odd = entries;
        odd[1].id = id;
        EXPECT_EQ(format_manifest_copy("{}", odd), std::nullopt);
    }
}

TEST(ManifestCopy, ReadsTheBytesThemselvesUnlessTheCopyWasMadeFromThem) {
    const std::string body = manifest_json(entries);
    auto first = read_manifest_facts(body, "", "1.20.1");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->facts, (ManifestFacts{4, entries[0]}));
    ASSERT_TRUE(first->renewed_copy);

    // The copy answers for the same bytes: an entry changed in it only (its length kept) is what
    // comes back.
    std::string copy = *first->renewed_copy;
    const auto url = copy.find(entries[0].url);
    // Makes sure the address found is the one in the entry lines and not the one in the manifest's
    // bytes behind them.
    ASSERT_LT(url, copy.size() - body.size());
    // Both addresses have 32 characters, so the copy's length stays the same.
    copy.replace(url, entries[0].url.size(), "https://meta.example/copied.json");
    auto again = read_manifest_facts(body, copy, "1.20.1");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->facts.entry->url, "https://meta.example/copied.json");
    // A copy that served isn't made anew.
    EXPECT_FALSE(again->renewed_copy);

    // Other bytes are read, and their copy replaces the old one.
    auto changed_entries = entries;
    changed_entries[0].sha1 = std::string(40, 'e');
    auto changed = read_manifest_facts(manifest_json(changed_entries), copy, "1.20.1");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->facts.entry, changed_entries[0]);
    EXPECT_TRUE(changed->renewed_copy);

    // Broken JSON gives an error even with a copy at hand, because that copy belongs to other
    // bytes.
    EXPECT_FALSE(read_manifest_facts("{\"versions\": [", copy, "1.20.1"));
}

}  // namespace
}  // namespace ruvo::launch

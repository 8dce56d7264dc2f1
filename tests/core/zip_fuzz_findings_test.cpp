// Inputs the zip fuzzer found faults with, kept as they were found. Under the sanitizer builds
// the fault itself shows; here the outcome each one must have.

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/zip/archive.hpp"
#include "core/zip/extract.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::core::zip {
namespace {

struct FoundInput {
    std::string label;
    std::string base64;
    std::vector<std::pair<std::string, std::string>> contents;  // name, content read
};

void PrintTo(const FoundInput& input, std::ostream* out) { *out << input.label; }

class ZipFuzzFindings : public test::TempDirTest, public ::testing::WithParamInterface<FoundInput> {};

TEST_P(ZipFuzzFindings, ReadsAndExtractsAsExpected) {
    auto bytes = decode_base64(GetParam().base64);
    ASSERT_TRUE(bytes) << bytes.error();
    auto archive = Archive::from_bytes(*bytes);
    ASSERT_TRUE(archive) << archive.error();
    for (const auto& [name, content] : GetParam().contents) {
        auto read = archive->read(name);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, content);
    }
    ExtractOptions skip_links;
    skip_links.links = LinkEntries::skip;
    EXPECT_TRUE(extract(*archive, temp.path() / "out", skip_links));
}

INSTANTIATE_TEST_SUITE_P(
    Found, ZipFuzzFindings,
    ::testing::Values(
        // A stored link entry read to its end: the exhausted input's empty chunk reached memcpy.
        FoundInput{"StoredEntryReadToItsEnd",
                   "UEsDBBQAAAAAAAAAIQADa0DfEAAAABAAAAAEAAAAbGluay4uLy4uL2V0Yy9wYXNzd2RQSwECFAMUAAAAAAAAACEAA2tA3xAAAAAQAAAA"
                   "BAAAAAAAAAAAAAAA/6EAAAAAbGlua1BLBQYAAAAAAQABADIAAAAyAAAAAAA=",
                   {{"link", "../../etc/passwd"}}}),
    [](const auto& run) { return run.param.label; });

}  // namespace
}  // namespace ruvo::core::zip

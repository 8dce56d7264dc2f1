// Archives that are not what they claim: damaged data, lying headers, encryption, unknown methods.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/zip/archive.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::core::zip {
namespace {

using ::testing::HasSubstr;

// The tests share temp, the folder where the fixture helpers write their archives and run the
// outside tools.
class ZipDamage : public test::TempDirTest {};

// A stored entry whose data bytes can be changed in place.
std::string stored_archive(const test::TempDir& temp, std::string_view content) {
    // Because the method is "stored", the content stands in the archive byte for byte, so a test
    // can find it there. The archive comes back as a string, which a test can alter or cut up and
    // pass straight to from_bytes.
    return test::TempDir::read(test::python_zip(temp, "stored.zip", {{"data.bin", std::string(content), "stored"}}));
}

TEST_F(ZipDamage, CrcMismatchFailsTheWholeReadAndTheLastStreamedPiece) {
    std::string bytes = stored_archive(temp, "The quick brown fox");
    // The entry is named data.bin, so this search can only hit the content. Swapping one letter
    // keeps the length the same, which leaves the checksum as the single thing that no longer
    // fits.
    const auto at = bytes.find("quick");
    bytes[at] = 'Q';
    auto archive = Archive::from_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error();
    auto whole = archive->read("data.bin");
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), "The archive is damaged: entry data.bin fails its CRC-32 check");

    // A streaming reader hands out bytes before it has seen them all, so the mismatch may surface
    // only at the end. The 19 bytes fill four pieces of 4 and leave one of 3. If no read failed,
    // the loop would stop at a count of 0 and the assertion after it would catch that.
    auto reader = archive->open_entry(*archive->find("data.bin"));
    ASSERT_TRUE(reader);
    char piece[4];
    Result<std::size_t> got = 0;
    while ((got = reader->read(piece)) && *got > 0) {}
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error(), HasSubstr("CRC-32"));
}

TEST_F(ZipDamage, EncryptedEntryIsNoMember) {
    // The -P option encrypts the files with the password given.
    const auto path = test::info_zip(temp, "secret.zip", {{"pack.mcmeta", "{}"}, {"open.txt", "x"}}, {"-P", "secret"});
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->entries().size(), 2u);  // listed, so counts stay true
    EXPECT_TRUE(archive->entries()[0].is_encrypted());
    // Both lookups hide an encrypted entry, and open_entry refuses it too when the caller takes it
    // straight from entries().
    EXPECT_EQ(archive->find("pack.mcmeta"), nullptr);
    EXPECT_EQ(archive->find_ignoring_case("PACK.MCMETA"), nullptr);
    auto opened = archive->open_entry(archive->entries()[0]);
    ASSERT_FALSE(opened);
    EXPECT_THAT(opened.error(), HasSubstr("No member"));
}

TEST_F(ZipDamage, ArchivesThatCannotBeOpened) {
    const std::string good = stored_archive(temp, "content");
    // This is the signature of a central directory header. Neither the name nor the content holds
    // it, so the first hit is where the directory begins.
    const auto directory = good.find("PK\x01\x02");
    struct Case {
        std::string label;
        std::string bytes;
        std::string error;
    };
    // An end record without a comment is 22 bytes long. The third case keeps 10 bytes of the first
    // directory header and puts the end record right behind them, so the record is found but the
    // directory it describes is incomplete. The last case has an end record that counts an entry
    // but no directory at all.
    const std::vector<Case> cases = {
        {"empty", "", "Not a zip archive"},
        {"text", "just some text that is not an archive at all", "Not a zip archive"},
        {"cut in the central directory", good.substr(0, directory + 10) + good.substr(good.size() - 22),
         "The archive is damaged"},
        {"end record alone", good.substr(good.size() - 22), "The archive is damaged"},
    };
    for (const auto& item : cases) {
        auto archive = Archive::from_bytes(item.bytes);
        ASSERT_FALSE(archive) << item.label;
        EXPECT_THAT(archive.error(), HasSubstr(item.error)) << item.label;
    }
    // Error 2 is ENOENT on Linux, so the message must carry the system's own error number.
    auto missing = Archive::open(temp / "missing.zip");
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error(), HasSubstr("(os error 2)"));
}

TEST_F(ZipDamage, EntriesThatCannotBeRead) {
    const std::string zeros(1 << 20, '\0');
    const std::string deflated = test::raw_deflate(temp, zeros);
    // Despite its name this is a complete stream, holding 1,000 zeros. Its end is proper, so only
    // the recorded size can be wrong when it is used below.
    const std::string half = test::raw_deflate(temp, zeros.substr(0, 1000));
    struct Case {
        std::string label;
        test::RawEntry entry;
        std::string error;
    };
    // The checksums in the two size cases match the first 1,000 zeros, so a reader that compared
    // nothing but the CRC would accept them. In the broken deflate case the first three bits are
    // all set, which means a final block of the reserved type 3.
    const std::vector<Case> cases = {
        {"unknown method", {.name = "x", .data = "abc", .method = 98, .size = 3},
         "Unsupported compression method 98 for entry x"},
        // A small recorded size over a large stream: the reader stops at the recorded size.
        {"more data than recorded", {.name = "x", .data = deflated, .method = 8, .crc32 = test::crc32_of(zeros.substr(0, 1000)), .size = 1000},
         "entry x holds more than the 1000 bytes its header says"},
        {"less data than recorded", {.name = "x", .data = half, .method = 8, .crc32 = test::crc32_of(zeros.substr(0, 1000)), .size = 2000},
         "entry x holds 1000 bytes, its header says 2000"},
        {"broken deflate", {.name = "x", .data = "\xff\xff\xff\xff", .method = 8, .size = 10}, "holds broken deflate data"},
        {"cut deflate", {.name = "x", .data = deflated.substr(0, deflated.size() / 2), .method = 8, .size = zeros.size()},
         "ends before its compressed data is complete"},
        {"broken bzip2", {.name = "x", .data = "BZh9garbage-garbage", .method = 12, .size = 10}, "holds broken bzip2 data"},
        {"broken zstd", {.name = "x", .data = "\x28\xb5\x2f\xfd garbage", .method = 93, .size = 10}, "holds broken Zstandard data"},
    };
    for (const auto& item : cases) {
        auto archive = Archive::from_bytes(test::raw_zip({item.entry}));
        // Opening has to succeed, since these faults lie in the entry and must be reported when it
        // is read.
        ASSERT_TRUE(archive) << item.label << ": " << archive.error();
        auto content = archive->read("x");
        ASSERT_FALSE(content) << item.label;
        EXPECT_THAT(content.error(), HasSubstr(item.error)) << item.label;
    }
}

TEST_F(ZipDamage, ReadLimitRefusesBeforeDecompressing) {
    auto archive = Archive::from_bytes(stored_archive(temp, std::string(100, 'x')));
    ASSERT_TRUE(archive);
    // The limit is inclusive: 100 bytes pass with a limit of 100 and fail with 99.
    EXPECT_TRUE(archive->read("data.bin", 100));
    auto refused = archive->read("data.bin", 99);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Entry data.bin is too large (100 bytes, the limit is 99)");
    EXPECT_EQ(archive->read("absent").error(), "No member absent");
}

}  // namespace
}  // namespace ruvo::core::zip

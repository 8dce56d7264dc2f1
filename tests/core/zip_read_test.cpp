// Reading archives written by real tools: every compression method, names, attributes, times.

#include <gtest/gtest.h>

#include "core/zip/archive.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::core::zip {
namespace {

using test::FileList;

// Text that compresses, with repeats farther apart than deflate's 32 KiB window and runs longer
// than its 258-byte matches, so Deflate64's own codes are used.
std::string sample_content() {
    // The second copy of the block starts 40,000 bytes after the first, beyond deflate's 32,768
    // but within the 65,536 that Deflate64 can reach. The run of z gives the very long matches. In
    // total this makes 3 * 40,000 + 100,000 + 3 = 220,003 bytes.
    std::string block;
    std::uint32_t state = 12345;
    for (int i = 0; i < 40'000; ++i) {
        // The unsigned arithmetic wraps around by definition and the seed is fixed, so each call
        // returns the same text and tests may call this again to compare. The letter is taken from
        // the upper bits because the low bits of such a generator repeat after short periods.
        state = state * 1103515245 + 12345;
        block.push_back(static_cast<char>('a' + (state >> 16) % 26));
    }
    return block + block + std::string(100'000, 'z') + block + "end";
}

std::string read_named(const Archive& archive, std::string_view name) {
    auto content = archive.read(name);
    // ASSERT macros need a function returning void, so the failure is recorded and an empty string
    // returned. Without the record, a failed read of an empty file would look like a correct one.
    if (!content) ADD_FAILURE() << content.error();
    return content.value_or("");
}

class ZipRead : public test::TempDirTest {};

// One way to write an archive: make packs the given files and returns the path, and method is the
// compression id that the large entry must then carry.
struct MethodCase {
    std::string label;
    std::uint16_t method;
    std::function<std::filesystem::path(const test::TempDir&, const FileList&)> make;
};

// GoogleTest finds this by argument lookup and prints the label for a failing case, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const MethodCase& method, std::ostream* out) { *out << method.label; }

class ZipReadMethods : public ZipRead, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(ZipReadMethods, ContentComesBackWithItsMethod) {
    // The three sizes cover real compression, data too short to gain from it, and no data at all.
    const FileList files = {{"big.txt", sample_content()}, {"small.txt", "hello"}, {"empty.txt", ""}};
    const auto path = GetParam().make(temp, files);
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << archive.error();
    const Entry* big = archive->find("big.txt");
    ASSERT_NE(big, nullptr);
    // The method is checked on the big file alone, because a tool may store a tiny or empty file
    // uncompressed whatever method it was asked for.
    EXPECT_EQ(big->method, GetParam().method);
    for (const auto& [name, content] : files) EXPECT_EQ(read_named(*archive, name), content) << name;
}

TEST_P(ZipReadMethods, StreamsInPiecesOfAnySize) {
    const std::string content = sample_content();
    auto archive = Archive::open(GetParam().make(temp, {{"big.txt", content}}));
    ASSERT_TRUE(archive) << archive.error();
    // The sizes run from a single byte, where a decoder must stop and resume all the time, to 1
    // MiB, which is more than the whole content. Each size gets a new reader, as the one before
    // has been read to its end.
    for (const std::size_t piece : {1u, 7u, 4096u, 1u << 20}) {
        auto reader = archive->open_entry(*archive->find("big.txt"));
        ASSERT_TRUE(reader) << reader.error();
        std::string streamed;
        std::vector<char> buffer(piece);
        while (true) {
            auto got = reader->read(buffer);
            ASSERT_TRUE(got) << got.error();
            // A count of 0 marks the end of the entry. Any other count may be smaller than the
            // buffer, so just that many bytes are appended.
            if (*got == 0) break;
            streamed.append(buffer.data(), *got);
        }
        // EXPECT_TRUE keeps a failure from printing both texts of 220,003 bytes.
        EXPECT_TRUE(streamed == content) << "pieces of " << piece;
    }
}

// The method name becomes part of the file name, so archives of different methods can lie side by
// side in one folder.
std::filesystem::path python_with(const test::TempDir& temp, const FileList& files, const std::string& method) {
    std::vector<test::PyEntry> entries;
    for (const auto& [name, content] : files) entries.push_back({name, content, method});
    return test::python_zip(temp, "py-" + method + ".zip", entries);
}

// No tool here writes Zstandard zip entries, so these archives are put together by hand around
// frames made by the zstd command.
std::filesystem::path hand_zstd(const test::TempDir& temp, const FileList& files, std::uint16_t method) {
    std::vector<test::RawEntry> entries;
    for (const auto& [name, content] : files) {
        // The data is the compressed frame, while the CRC and the size describe the content before
        // compression, as the zip format asks.
        entries.push_back({.name = name, .data = test::zstd_frame(temp, content), .method = method,
                           .crc32 = test::crc32_of(content), .size = content.size()});
    }
    return temp.write("zstd-" + std::to_string(method) + ".zip", test::raw_zip(entries));
}

// Methods 0, 8, 12 and 14 each come from at least two tools, so the reader is not tied to the
// habits of one encoder. Zstandard is tried under both of its ids, 93 and 20, with frames made the
// same way. The last argument turns labels into test names, so a label must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Tools, ZipReadMethods,
    ::testing::Values(
        MethodCase{"InfoZipStored", 0, [](auto& where, auto& list) { return test::info_zip(where, "stored.zip", list, {"-0"}); }},
        MethodCase{"InfoZipDeflate", 8, [](auto& where, auto& list) { return test::info_zip(where, "deflate.zip", list); }},
        MethodCase{"InfoZipBzip2", 12, [](auto& where, auto& list) { return test::info_zip(where, "bz.zip", list, {"-Z", "bzip2"}); }},
        MethodCase{"PythonStored", 0, [](auto& where, auto& list) { return python_with(where, list, "stored"); }},
        MethodCase{"PythonDeflate", 8, [](auto& where, auto& list) { return python_with(where, list, "deflated"); }},
        MethodCase{"PythonBzip2", 12, [](auto& where, auto& list) { return python_with(where, list, "bzip2"); }},
        MethodCase{"PythonLzma", 14, [](auto& where, auto& list) { return python_with(where, list, "lzma"); }},
        MethodCase{"SevenZipDeflate64", 9, [](auto& where, auto& list) { return test::seven_zip(where, "d64.zip", list, "Deflate64"); }},
        MethodCase{"SevenZipLzma", 14, [](auto& where, auto& list) { return test::seven_zip(where, "lzma.zip", list, "LZMA"); }},
        MethodCase{"SevenZipXz", 95, [](auto& where, auto& list) { return test::seven_zip(where, "xz.zip", list, "XZ"); }},
        MethodCase{"SevenZipBzip2", 12, [](auto& where, auto& list) { return test::seven_zip(where, "bz2.zip", list, "BZip2"); }},
        MethodCase{"HandZstd", 93, [](auto& where, auto& list) { return hand_zstd(where, list, 93); }},
        MethodCase{"HandZstdOldId", 20, [](auto& where, auto& list) { return hand_zstd(where, list, 20); }}),
    [](const auto& run) { return run.param.label; });

TEST_F(ZipRead, Deflate64OfSevenZipAtItsStrongestSetting) {
    // -mx=9 makes 7-Zip search hardest, so the longest matches and farthest distances appear.
    const auto folder = test::stage_files(temp, "d64", {{"a.txt", sample_content()}});
    const auto path = temp / "d64-max.zip";
    // The command runs inside the staged folder and packs ".", so the entry is called a.txt
    // without a folder in front.
    test::run_tool_ok({"7z", "a", "-bd", "-tzip", "-mm=Deflate64", "-mx=9", path.string(), "."}, folder);
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(read_named(*archive, "a.txt"), sample_content());
}

TEST_F(ZipRead, DataDescriptorsOfAStreamedArchive) {
    const FileList files = {{"one.txt", sample_content()}, {"two.txt", "second"}};
    auto archive = Archive::open(test::info_zip_streamed(temp, "streamed.zip", files));
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->entries().size(), 2u);
    // In a streamed archive the sizes and the CRC follow the data, as they were not known when the
    // local header was written. This check makes sure that the archive really has that form before
    // its content is read.
    EXPECT_TRUE(archive->entries()[0].has_data_descriptor());
    for (const auto& [name, content] : files) EXPECT_EQ(read_named(*archive, name), content);
}

TEST_F(ZipRead, FoldersModesAndSymlinksOfInfoZip) {
    const auto folder = test::stage_files(temp, "tree", {{"bin/run.sh", "#!/bin/sh\n"}, {"empty/", ""}});
    std::filesystem::permissions(folder / "bin/run.sh", std::filesystem::perms(0755));
    std::filesystem::create_symlink("bin/run.sh", folder / "link");
    const auto path = temp / "tree.zip";
    // The -r option adds entries for the folders as well, and -y keeps the link as a link.
    test::run_tool_ok({"zip", "-r", "-q", "-y", path.string(), "."}, folder);
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << archive.error();

    const Entry* script = archive->find("bin/run.sh");
    ASSERT_NE(script, nullptr);
    // The mask leaves the permission bits and drops the file type bits above them.
    EXPECT_EQ(*script->unix_mode & 0777, 0755u);
    EXPECT_FALSE(script->is_directory());
    // A folder entry keeps the slash at its end, and the lookup needs it too.
    const Entry* empty = archive->find("empty/");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->is_directory());
    const Entry* link = archive->find("link");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->is_symlink());
    // The content of a link entry is the path that the link points to.
    EXPECT_EQ(read_named(*archive, "link"), "bin/run.sh");
}

TEST_F(ZipRead, ModificationTimeFromDosFieldsAndFromTheUnixTimeField) {
    using namespace std::chrono;
    auto python_archive = Archive::open(test::python_zip(temp, "time.zip", {{"a", "x"}}));
    ASSERT_TRUE(python_archive) << python_archive.error();
    // DOS fields count seconds in steps of two, so an even number such as 44 survives unchanged.
    // They carry no time zone, and the expected value shows that they are taken as UTC.
    EXPECT_EQ(python_archive->entries()[0].modified, sys_days{2020y / May / 17} + 12h + 30min + 44s);

    // Info-ZIP adds the extended timestamp, which is exact to the second and in UTC.
    const auto folder = test::stage_files(temp, "stamped", {{"a.txt", "x"}});
    // The 7 seconds are odd on purpose: DOS fields cannot hold them, so an exact match proves that
    // the time came from the extended timestamp.
    const auto stamp = sys_days{2021y / March / 4} + 5h + 6min + 7s;
    test::run_tool_ok({"touch", "-d", "@" + std::to_string(stamp.time_since_epoch().count()), "a.txt"}, folder);
    const auto path = temp / "stamped.zip";
    test::run_tool_ok({"zip", "-q", path.string(), "a.txt"}, folder);
    auto info_archive = Archive::open(path);
    ASSERT_TRUE(info_archive) << info_archive.error();
    EXPECT_EQ(info_archive->entries()[0].modified, stamp);
}

TEST_F(ZipRead, NamesInCp437Utf8AndTheUnicodePathField) {
    // Python marks non-ASCII names with the UTF-8 flag.
    auto flagged = Archive::open(test::python_zip(temp, "utf8.zip", {{"grüße/名前.txt", "x"}}));
    ASSERT_TRUE(flagged) << flagged.error();
    EXPECT_NE(flagged->find("grüße/名前.txt"), nullptr);

    // Without the flag the bytes are CP437: 0x81 is ü, 0xE1 is ß.
    auto cp437 = Archive::from_bytes(test::raw_zip({{.name = "gr\x81\xE1" "e.txt"}}));
    ASSERT_TRUE(cp437) << cp437.error();
    EXPECT_EQ(cp437->entries()[0].name, "grüße.txt");

    // Tools that cannot write UTF-8 names put the Unicode path field beside their own bytes; it
    // counts only while its CRC still matches the stored name.
    const auto unicode_field = [](std::string_view raw, std::string_view utf8) {
        // The body is a version byte of 1, the CRC-32 of the stored name with its lowest byte
        // first, and the UTF-8 name.
        std::string body = std::string(1, '\x01');
        const auto crc = test::crc32_of(raw);
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
        body += utf8;
        // In front of the body go the field id 0x7075 and a two-byte length, both low byte first.
        // The high length byte is fixed at 0, so the body must stay under 256 bytes; here it is 1
        // + 4 + 11 = 16.
        return std::string("\x75\x70") + static_cast<char>(body.size()) + '\0' + body;
    };
    // Both entries carry the same field, made for "?and?.txt". For the second, the CRC does not
    // fit the name renamed.txt, as happens when a tool renames an entry and leaves the old field,
    // so the stored name wins.
    auto unicode = Archive::from_bytes(test::raw_zip({
        {.name = "?and?.txt", .extra = unicode_field("?and?.txt", "ñandú.txt")},
        {.name = "renamed.txt", .extra = unicode_field("?and?.txt", "ñandú.txt")},
    }));
    ASSERT_TRUE(unicode) << unicode.error();
    EXPECT_EQ(unicode->entries()[0].name, "ñandú.txt");
    EXPECT_EQ(unicode->entries()[1].name, "renamed.txt");
}

TEST_F(ZipRead, FindIsExactAndTheCaseInsensitiveFindTakesTheFirstMatch) {
    auto archive = Archive::open(test::python_zip(
        temp, "names.zip", {{"Pack.PNG", "upper"}, {"pack.png", "lower"}, {"dir/pack.png", "nested"}}));
    ASSERT_TRUE(archive) << archive.error();
    // Indexes follow the order in the archive, so Pack.PNG is 0 and pack.png is 1. The exact find
    // passes over the first because its case differs.
    EXPECT_EQ(archive->find("pack.png")->index, 1u);
    EXPECT_EQ(archive->find("PACK.png"), nullptr);
    // A leading slash is not stripped from the name asked for.
    EXPECT_EQ(archive->find("/pack.png"), nullptr);
    EXPECT_EQ(archive->find_ignoring_case("PACK.png")->index, 0u);
    EXPECT_EQ(archive->find_ignoring_case("missing"), nullptr);
}

TEST_F(ZipRead, FromBytesReadsLikeFromAFile) {
    const auto path = test::python_zip(temp, "bytes.zip", {{"a.txt", sample_content(), "bzip2"}});
    auto archive = Archive::from_bytes(test::TempDir::read(path));
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(read_named(*archive, "a.txt"), sample_content());
}

TEST_F(ZipRead, ArchiveWithDataInFrontAndACommentBehind) {
    // A self-extracting stub before the archive shifts every offset that the archive records.
    const auto path = test::python_zip(temp, "inner.zip", {{"a.txt", "content"}});
    // The 1,000 bytes in front make each recorded offset 1,000 too small, and the reader has to
    // make up for the difference.
    auto bytes = std::string(1000, '#') + test::TempDir::read(path);
    // Without a comment, the last two bytes of the file are the comment length, low byte first. It
    // must be set before the text is appended, because the position is counted from the end. The 7
    // is the length of "comment".
    bytes[bytes.size() - 2] = 7;  // comment length
    bytes += "comment";
    auto archive = Archive::from_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->comment(), "comment");
    EXPECT_EQ(read_named(*archive, "a.txt"), "content");
}

TEST_F(ZipRead, MoreThan65535EntriesUseTheZip64EndRecord) {
    // Written from memory: staging 70,000 files for an archiver costs far more than the archive.
    constexpr int count = 70'000;
    const auto path = temp / "many.zip";
    // The script checks its own output, since without a ZIP64 end record this test would prove
    // nothing. That record, its locator and the ordinary end record take 56 + 20 + 22 = 98 bytes,
    // so the last 200 are enough to search.
    test::run_tool_ok({"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for i in range(int(sys.argv[2])):
        archive.writestr("f%d" % i, str(i))
with open(sys.argv[1], "rb") as written:
    assert b"PK\x06\x06" in written.read()[-200:], "no ZIP64 end record"
)", path.string(), std::to_string(count)});
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->entries().size(), static_cast<std::size_t>(count));
    // The last entry is read as well, so an index cut down to 16 bits would show.
    EXPECT_EQ(read_named(*archive, "f69999"), "69999");
}

TEST_F(ZipRead, AnEntryCountThatWrappedAroundIsRecovered) {
    // Some writers store the count of 65,537 entries as 1 instead of writing ZIP64 records.
    std::vector<test::RawEntry> entries(65'537);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].name = "e" + std::to_string(i);
    auto archive = Archive::from_bytes(test::raw_zip(entries));
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->entries().size(), entries.size());
}

TEST_F(ZipRead, Zip64FieldsOfAStreamFromStandardInput) {
    // zip reading standard input cannot know the size, so it writes ZIP64 local headers.
    const auto path = temp / "stdin.zip";
    const auto input = temp.write("input.txt", sample_content());
    // The word after the script becomes $0, so the two paths arrive as $1 and $2. Passed as
    // arguments, they need no quoting of their own inside the script text.
    test::run_tool_ok({"sh", "-c", "zip -q \"$1\" - < \"$2\"", "sh", path.string(), input.string()});
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << archive.error();
    // For data from standard input, zip uses "-" as the entry name.
    EXPECT_EQ(read_named(*archive, "-"), sample_content());
}

}  // namespace
}  // namespace ruvo::core::zip

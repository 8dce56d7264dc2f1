// Archives written by the project's writer, checked by unzip, Python's zipfile and the reader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/zip/archive.hpp"
#include "core/zip/writer.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::core::zip {
namespace {

using namespace std::chrono;
using ::testing::HasSubstr;

// Looks at a written archive through outside tools, so that a mistake the project's writer and
// reader both make still shows. expect_unzip_accepts checks structure and CRCs, while python_view
// turns names, attributes and dates into text that a test can compare in one go.
class ZipWrite : public test::TempDirTest {
protected:
    // `unzip -t` must find no error (in the named entries only, when given).
    void expect_unzip_accepts(const std::filesystem::path& path, const std::vector<std::string>& entries = {}) {
        // Without entries the whole archive is tested; names placed after the path limit the test
        // to those members, which keeps a multi-gigabyte entry out of the CRC pass.
        std::vector<std::string> argv = {"unzip", "-t", path.string()};
        argv.insert(argv.end(), entries.begin(), entries.end());
        const auto run = test::run_tool(argv);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr("No errors detected"));
    }

    // Python's view: one line per entry of name, method, size, flags, mode, date and content.
    std::string python_view(const std::filesystem::path& path) {
        // testzip() reads the members and returns the first bad name or None, so the assert covers
        // the CRCs. Bit 0x800 marks a UTF-8 name, the upper 16 bits of external_attr hold the Unix
        // mode, and content is cut to 20 bytes to keep the lines short.
        return test::run_tool_ok({"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    for info in archive.infolist():
        print(info.filename, info.compress_type, info.file_size, info.flag_bits & 0x800,
              oct(info.external_attr >> 16), info.date_time, archive.read(info)[:20])
)", path.string()});
    }
};

TEST_F(ZipWrite, EntriesOfEveryKindReadBackByUnzipPythonAndTheReader) {
    const auto path = temp / "out.zip";
    // An even second, since the DOS time field counts in steps of two and an odd one would come
    // back changed in Python's view.
    const auto stamp = sys_days{2023y / July / 9} + 8h + 7min + 6s;
    const auto source = temp.write("source.txt", std::string(100'000, 'q'));
    {
        auto writer = Writer::create(path);
        ASSERT_TRUE(writer) << writer.error();
        ASSERT_TRUE(writer->add("stored.txt", "plain", {.method = Method::stored, .modified = stamp}));
        ASSERT_TRUE(writer->add("deflated.txt", std::string(5000, 'd'), {.modified = stamp}));
        ASSERT_TRUE(writer->add_directory("folder", {.modified = stamp}));
        ASSERT_TRUE(writer->add("folder/run.sh", "#!/bin/sh\n", {.modified = stamp, .unix_mode = 0755}));
        ASSERT_TRUE(writer->add("grüße.txt", "utf8", {.modified = stamp}));
        ASSERT_TRUE(writer->add_file("copied.txt", source, {.modified = stamp}));
        ASSERT_TRUE(writer->start_entry("streamed.txt", {.modified = stamp}));
        // The 100 writes form one entry: ten lines of 8 bytes and ninety of 9 give 80 + 810 = 890,
        // the size Python has to report below.
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer->write("piece " + std::to_string(i) + "\n"));
        ASSERT_TRUE(writer->finish_entry());
        ASSERT_TRUE(writer->add("empty.txt", "", {.modified = stamp}));
        ASSERT_TRUE(writer->finish());
    }
    expect_unzip_accepts(path);
    // The expected lines also pin the defaults: deflate (8) for files unless stored (0) is asked
    // for, mode 0644 for files and 0755 with the directory bit for folders, and a slash added to
    // the name "folder". Only the non-ASCII name sets the UTF-8 flag, 0x800 = 2048.
    EXPECT_EQ(python_view(path),
              "stored.txt 0 5 0 0o100644 (2023, 7, 9, 8, 7, 6) b'plain'\n"
              "deflated.txt 8 5000 0 0o100644 (2023, 7, 9, 8, 7, 6) b'dddddddddddddddddddd'\n"
              "folder/ 0 0 0 0o40755 (2023, 7, 9, 8, 7, 6) b''\n"
              "folder/run.sh 8 10 0 0o100755 (2023, 7, 9, 8, 7, 6) b'#!/bin/sh\\n'\n"
              "grüße.txt 8 4 2048 0o100644 (2023, 7, 9, 8, 7, 6) b'utf8'\n"
              "copied.txt 8 100000 0 0o100644 (2023, 7, 9, 8, 7, 6) b'qqqqqqqqqqqqqqqqqqqq'\n"
              "streamed.txt 8 890 0 0o100644 (2023, 7, 9, 8, 7, 6) b'piece 0\\npiece 1\\npiec'\n"
              "empty.txt 8 0 0 0o100644 (2023, 7, 9, 8, 7, 6) b''\n");

    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << archive.error();
    // The lookup uses the name as stored, with the slash that add_directory appended.
    EXPECT_TRUE(archive->find("folder/")->is_directory());
    EXPECT_EQ(archive->find("folder/run.sh")->modified, stamp);
    EXPECT_EQ(archive->read("copied.txt").value(), std::string(100'000, 'q'));
}

// The DOS date keeps the year in seven bits counted from 1980, so it ends at 1980 + 127 = 2107. A
// time beyond either end must become the nearest one that fits instead of wrapping into an
// unrelated year.
TEST_F(ZipWrite, TimesOutsideTheDosRangeAreClamped) {
    const auto path = temp / "times.zip";
    auto writer = Writer::create(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->add("old", "", {.modified = sys_days{1970y / January / 2}}));
    ASSERT_TRUE(writer->add("late", "", {.modified = sys_days{2200y / January / 1}}));
    ASSERT_TRUE(writer->finish());
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->entries()[0].modified, sys_days{1980y / January / 1});
    // The last time that fits ends in 58 s because seconds are stored halved.
    EXPECT_EQ(archive->entries()[1].modified, sys_days{2107y / December / 31} + 23h + 59min + 58s);
}

// The classic end record counts entries in 16 bits. 70,000 cut to that width would read as 70,000
// - 65,536 = 4,464, so the full count in Python and in the reader shows that the ZIP64 count is
// written and used.
TEST_F(ZipWrite, MoreThan65535EntriesGetZip64EndRecords) {
    const auto path = temp / "many.zip";
    constexpr int count = 70'000;
    {
        auto writer = Writer::create(path);
        ASSERT_TRUE(writer);
        for (int i = 0; i < count; ++i) ASSERT_TRUE(writer->add("f" + std::to_string(i), std::to_string(i)));
        ASSERT_TRUE(writer->finish());
    }
    expect_unzip_accepts(path);
    EXPECT_EQ(test::run_tool_ok({"python3", "-c", "import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))",
                                 path.string()}),
              "70000\n");
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->entries().size(), static_cast<std::size_t>(count));
}

TEST_F(ZipWrite, AnEntryPast4GiBGetsZip64SizesAndTheNextOneAZip64Offset) {
    // Stored, so the file really is that large and the following entry starts past 4 GiB.
    const auto path = temp / "large.zip";
    // 4 GiB plus 1 MiB is 4,296,015,872 bytes, just above what a 32-bit size field can hold.
    constexpr std::uint64_t size = (4ull << 30) + (1 << 20);
    // One 16 MiB buffer is written again and again, so the test never has to build the whole entry
    // in memory.
    const std::string piece(1 << 24, '\0');
    {
        auto writer = Writer::create(path);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->start_entry("zeros.bin", {.method = Method::stored}));
        for (std::uint64_t done = 0; done < size; done += piece.size()) {
            // 256 full pieces make exactly 4 GiB, and the 257th is cut to the remaining 1 MiB.
            ASSERT_TRUE(writer->write(std::string_view(piece).substr(0, std::min<std::uint64_t>(piece.size(), size - done))));
        }
        ASSERT_TRUE(writer->finish_entry());
        ASSERT_TRUE(writer->add("after.txt", "after"));
        ASSERT_TRUE(writer->finish());
    }
    // unzip checks the ZIP64 records on the way to the entry past 4 GiB; 7-Zip checks every CRC,
    // since unzip's own CRC takes 4 s per GiB.
    expect_unzip_accepts(path, {"after.txt"});
    const auto tested = test::run_tool({"7z", "t", "-bd", path.string()});
    EXPECT_EQ(tested.exit_code, 0) << tested.output;
    EXPECT_THAT(tested.output, HasSubstr("Everything is Ok"));
    EXPECT_EQ(test::run_tool_ok({"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    print(archive.getinfo("zeros.bin").file_size, archive.getinfo("after.txt").header_offset > 1 << 32,
          archive.read("after.txt"))
)", path.string()}),
              std::to_string(size) + " True b'after'\n");
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->find("zeros.bin")->size, size);
    // The offset must exceed 4 GiB because all the stored bytes of zeros.bin lie before it;
    // reading the content then shows that the reader can seek that far.
    EXPECT_GT(archive->find("after.txt")->local_header_offset, 1ull << 32);
    EXPECT_EQ(archive->read("after.txt").value(), "after");
}

// After the refused new_only create, one writer goes through a series of rejected calls and must
// stay usable, which the last unzip check confirms.
TEST_F(ZipWrite, CreateModesAndMisuse) {
    const auto path = temp.write("exists.zip", "old");
    // Error 17 is EEXIST on Linux: new_only refuses a path that exists, whereas the default mode
    // used next accepts it.
    auto refused = Writer::create(path, CreateMode::new_only);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr("(os error 17)"));

    auto writer = Writer::create(path);
    ASSERT_TRUE(writer) << writer.error();
    EXPECT_THAT(writer->write("x").error(), HasSubstr("No entry is open"));
    EXPECT_THAT(writer->add("x", "y", {.method = Method::bzip2}).error(), HasSubstr("stored or with deflate"));
    EXPECT_THAT(writer->add("", "y").error(), HasSubstr("needs a name"));
    // The refusal rests on the 5 GiB hint alone, as no content has been written, and it does not
    // stand in the way of the next start_entry.
    EXPECT_THAT(writer->start_entry("huge", {.size_hint = 5ull << 30, .zip64 = false}).error(),
                HasSubstr("Entry huge is too large for a zip entry without ZIP64"));
    ASSERT_TRUE(writer->start_entry("open"));
    // A failed finish leaves the entry open and the writer alive, so closing the entry and
    // finishing again works.
    EXPECT_THAT(writer->finish().error(), HasSubstr("Entry open is still open"));
    ASSERT_TRUE(writer->finish_entry());
    ASSERT_TRUE(writer->finish());
    EXPECT_THAT(writer->add("late", "").error(), HasSubstr("already finished"));
    expect_unzip_accepts(path);
}

}  // namespace
}  // namespace ruvo::core::zip

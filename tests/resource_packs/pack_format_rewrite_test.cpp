/*
 * Checks that a pack's declared format is set correctly, first in the text of a pack.mcmeta and
 * then in a whole zip copied to a new place. The parameterised suite compares complete output
 * text, so indentation and key order are pinned along with the values. A separate test covers
 * documents that have no usable pack object. The zip tests build a source archive in a temporary
 * directory, copy it with a target format, and look either at the reopened copy or at the error
 * text.
 */
#include "resource_packs/pack_format_rewrite.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/zip/archive.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::resource_packs::pack_format_rewrite_test {

using test::TempDir;

// One rewrite: the input document, the format to set and the exact text that must come out. The
// what text is printed when the output differs.
struct RewriteCase {
    const char* what;
    std::string document;
    std::int32_t format;
    std::string expected;
};

class PackFormatRewrite : public ::testing::TestWithParam<RewriteCase> {};

// The assertion on the result comes first because a failed rewrite has no text to dereference.
TEST_P(PackFormatRewrite, WritesTheDeclarationPrettyAndSorted) {
    const auto& c = GetParam();
    auto rewritten = set_pack_format_in_mcmeta(c.document, c.format);
    ASSERT_TRUE(rewritten) << rewritten.error();
    EXPECT_EQ(*rewritten, c.expected) << c.what;
}

// Two cases share this input to show that the target format alone picks the shape of the range: 48
// gives supported_formats from 48 to 48, while 75 gives min_format and max_format of 75. The old
// range of 15 to 34 survives in neither.
const std::string ranged_15 = R"({"pack": {"pack_format": 15, "supported_formats": [15, 34], "description": "Hi"}})";

// The cases sit on both sides of the switch between 64 and 65, and each starts with leftovers of
// the other shape or with none, so that stale keys would show in the output. Tests are named by
// index because the what texts hold blanks and slashes, which GoogleTest does not accept in test
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackFormatRewrite,
    ::testing::Values(
        RewriteCase{"a list range becomes an object range", ranged_15, 48,
                    "{\n  \"pack\": {\n    \"description\": \"Hi\",\n    \"pack_format\": 48,\n"
                    "    \"supported_formats\": {\n      \"max_inclusive\": 48,\n      \"min_inclusive\": 48\n"
                    "    }\n  }\n}"},
        RewriteCase{"from 65 on the range is min/max_format", ranged_15, 75,
                    "{\n  \"pack\": {\n    \"description\": \"Hi\",\n    \"max_format\": 75,\n"
                    "    \"min_format\": 75,\n    \"pack_format\": 75\n  }\n}"},
        RewriteCase{"64 still takes supported_formats, old min/max go",
                    R"({"pack":{"min_format":70,"max_format":80,"pack_format":70}})", 64,
                    "{\n  \"pack\": {\n    \"pack_format\": 64,\n    \"supported_formats\": {\n"
                    "      \"max_inclusive\": 64,\n      \"min_inclusive\": 64\n    }\n  }\n}"},
        RewriteCase{"65 drops supported_formats", R"({"pack":{"supported_formats":{"min_inclusive":1},"pack_format":3}})",
                    65, "{\n  \"pack\": {\n    \"max_format\": 65,\n    \"min_format\": 65,\n    \"pack_format\": 65\n  }\n}"},
        RewriteCase{"a byte order mark is dropped", "\xEF\xBB\xBF{\"pack\":{}}", 6,
                    "{\n  \"pack\": {\n    \"pack_format\": 6,\n    \"supported_formats\": {\n"
                    "      \"max_inclusive\": 6,\n      \"min_inclusive\": 6\n    }\n  }\n}"},
        RewriteCase{"members come out in byte order, others kept; non-ASCII stays raw",
                    R"({"pack":{"pack_format":1},"filter":{"block":[]},"Z":"é"})", 65,
                    "{\n  \"Z\": \"é\",\n  \"filter\": {\n    \"block\": []\n  },\n  \"pack\": {\n"
                    "    \"max_format\": 65,\n    \"min_format\": 65,\n    \"pack_format\": 65\n  }\n}"}),
    [](const ::testing::TestParamInfo<RewriteCase>& case_info) { return std::to_string(case_info.index); });

TEST(PackFormatRewriteErrors, NamesWhatIsWrong) {
    struct Case {
        std::string document;
        std::string error_start;
    };
    // The first document is cut off, so the text after the prefix is the parser's own and only the
    // start is compared. The other three parse well but lack an object under pack: the root is an
    // array, the key is absent, or its value is a string.
    for (const Case& c : {Case{"{\"pack\": ", "pack.mcmeta: "}, Case{"[1]", "pack.mcmeta has no pack section."},
                          Case{"{\"other\": {}}", "pack.mcmeta has no pack section."},
                          Case{"{\"pack\": \"x\"}", "pack.mcmeta has no pack section."}}) {
        auto rewritten = set_pack_format_in_mcmeta(c.document, 15);
        ASSERT_FALSE(rewritten) << c.document;
        EXPECT_TRUE(rewritten.error().starts_with(c.error_start)) << rewritten.error();
    }
    // The parser's message points at the place.
    EXPECT_NE(set_pack_format_in_mcmeta("{\n  \"pack\": x}", 15).error().find("line 2"), std::string::npos);
}

// Doubled braces are fmt's escape for literal ones, so only the single pair takes the number: 15
// gives {"pack":{"pack_format":15,"description":"d"}}.
std::string mcmeta(int format) { return fmt::format(R"({{"pack":{{"pack_format":{},"description":"d"}}}})", format); }

class ZipPackCopy : public test::TempDirTest {
protected:
    // Copies into a folder that is not created here, then reopens the result from disk. It uses
    // EXPECT because GoogleTest's fatal assertions cannot be used in a function that returns a
    // value.
    core::zip::Archive copy_of(const std::filesystem::path& source, std::int32_t format) {
        const auto destination = temp / "out" / "copy.zip";
        auto copied = copy_zip_pack_with_format(source, destination, format);
        EXPECT_TRUE(copied) << copied.error();
        return core::zip::Archive::open(destination).value();
    }
};

TEST_F(ZipPackCopy, RewritesOnlyTheRootMcmetaAndTurnsBackslashesIntoSlashes) {
    // The second pack.mcmeta lies in a subfolder and must be left alone. The other entries bring a
    // backslash name, a directory and a file stored without compression.
    const auto source = test::python_zip(temp, "in.zip",
                                         {{"pack.mcmeta", mcmeta(15)},
                                          {"assets/pack.mcmeta", mcmeta(15)},
                                          {"textures\\a.png", "png"},
                                          {"textures/dir/", ""},
                                          {"stored.txt", "kept", "stored"}});
    const auto archive = copy_of(source, 48);
    std::vector<std::string> names;
    for (const auto& entry : archive.entries()) names.push_back(entry.name);
    // The comparison includes the order, so the copy has to keep the entries in the order of the
    // source.
    EXPECT_EQ(names, (std::vector<std::string>{"pack.mcmeta", "assets/pack.mcmeta", "textures/a.png", "textures/dir/",
                                               "stored.txt"}));
    // The root document is parsed because its layout changes in the rewrite, while the nested one
    // is compared byte for byte.
    const auto root = nlohmann::json::parse(archive.read("pack.mcmeta").value());
    EXPECT_EQ(root["pack"]["pack_format"], 48);
    EXPECT_EQ(archive.read("assets/pack.mcmeta").value(), mcmeta(15));
    EXPECT_EQ(archive.read("textures/a.png").value(), "png");
    // All entries carry one and the same time. Files come out deflated, even stored.txt, which was
    // not compressed in the source; directories are exempt from that check.
    for (const auto& entry : archive.entries()) {
        EXPECT_EQ(entry.modified, archive.entries().front().modified) << entry.name;
        if (!entry.is_directory()) {
            EXPECT_EQ(entry.method, static_cast<std::uint16_t>(core::zip::Method::deflate)) << entry.name;
        }
    }
}

// With no root pack.mcmeta there is nothing to rewrite: the copy succeeds and adds no document, so
// one entry stays one entry.
TEST_F(ZipPackCopy, APackWithoutMcmetaIsCopiedAsItIs) {
    const auto archive = copy_of(test::python_zip(temp, "in.zip", {{"a/b.txt", "b"}}), 75);
    ASSERT_EQ(archive.entries().size(), 1U);
    EXPECT_EQ(archive.read("a/b.txt").value(), "b");
}

TEST_F(ZipPackCopy, RefusesUnsafeNamesAndOversizedMcmeta) {
    struct Case {
        std::string entry;
        std::string error;
    };
    const std::string unsafe = "Resource pack contains an unsafe path: ";
    // The error shows the name after its backslashes were turned, so "..\evil.png" is reported as
    // "../evil.png". A leading "." is refused although one further inside is accepted below. The
    // ordinary ok.txt beside each name shows that one bad entry fails the whole copy.
    for (const Case& c : {Case{"..\\evil.png", unsafe + "../evil.png"}, Case{"/abs.png", unsafe + "/abs.png"},
                          Case{"C:x.png", unsafe + "C:x.png"}, Case{"./a.png", unsafe + "./a.png"},
                          Case{"a/../../b.png", unsafe + "a/../../b.png"}}) {
        const auto source = test::python_zip(temp, "bad.zip", {{"ok.txt", "x"}, {c.entry, "x"}});
        auto copied = copy_zip_pack_with_format(source, temp / "bad-out.zip", 15);
        ASSERT_FALSE(copied) << c.entry;
        EXPECT_EQ(copied.error(), c.error);
    }
    // A "." inside the path and doubled slashes are passed over, as a Windows path reading does.
    for (const char* fine : {"a/./b.png", "a//b.png", "dir/"}) {
        const auto source = test::python_zip(temp, "fine.zip", {{fine, ""}});
        auto copied = copy_zip_pack_with_format(source, temp / "fine-out.zip", 15);
        EXPECT_TRUE(copied) << fine << ": " << copied.error();
    }
    // 600 * 1024 gives a description of 614400 bytes in otherwise valid JSON, so size is the only
    // ground for refusal.
    const std::string big = R"({"pack":{"pack_format":1,"description":")" + std::string(600 * 1024, 'x') + "\"}}";
    const auto source = test::python_zip(temp, "big.zip", {{"pack.mcmeta", big}});
    auto copied = copy_zip_pack_with_format(source, temp / "big-out.zip", 15);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "File is too large to read safely.");
}

// Covers a file that exists but is plain text and a path that does not exist. Only the failure
// counts here, not its wording.
TEST_F(ZipPackCopy, ASourceThatIsNoZipFails) {
    const auto source = temp.write("not.zip", "plain text");
    EXPECT_FALSE(copy_zip_pack_with_format(source, temp / "out.zip", 15));
    EXPECT_FALSE(copy_zip_pack_with_format(temp / "missing.zip", temp / "out2.zip", 15));
}

}  // namespace ruvo::resource_packs::pack_format_rewrite_test

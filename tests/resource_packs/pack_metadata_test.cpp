/*
 * Checks the summary shown for a pack in the pack folder, whether it is a folder or a zip. The
 * fixture places packs in a temporary game directory, and its read helper returns the summary or
 * an error text for a chosen version. The summary draws on two places: the pack's own pack.mcmeta
 * and cover, and a store folder, found through the pack's fingerprint, that holds converted
 * copies, their JSON sidecars and error notes. The last test covers the cleaning of description
 * texts by itself.
 */
#include "resource_packs/pack_metadata.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "resource_packs/pack_description.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_paths.hpp"
#include "support/temp_dir.hpp"
#include "support/text.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::resource_packs::pack_metadata_test {

namespace fs = std::filesystem;

// A pack.mcmeta of exactly `size` bytes.
std::string mcmeta_of_size(std::size_t size) {
    // The fixed parts take 41 and 3 bytes, so a size of 524288 needs 524244 filler letters. The
    // size must be at least 44, because the subtraction below is unsigned and would wrap.
    const std::string head = R"({"pack":{"pack_format":15,"description":")";
    const std::string tail = R"("}})";
    return head + std::string(size - head.size() - tail.size(), 'd') + tail;
}

// The stream is a temporary that closes at the end of the statement, so the content is on disk
// before the next line reads it. It creates no folders, so the parent must exist.
void put(const fs::path& file, std::string_view content) { std::ofstream(file, std::ios::binary) << content; }

// Holds one game directory per test, with packs added as zips or folders by the helpers below.
class PackMetadata : public ::testing::Test {
protected:
    test::TempDir game;
    test::TempDir work;  // where the tools build archives before they move into the pack folder
    fs::path packs = pack_folder(game.path());

    void SetUp() override { fs::create_directories(packs); }

    // Moves the finished archive with fs::rename, which needs both temporary directories on the
    // same file system.
    fs::path add_zip(const std::string& name, const test::FileList& files, const std::vector<std::string>& options = {}) {
        fs::rename(test::info_zip(work, name, files, options), packs / name);
        return packs / name;
    }
    fs::path add_folder(const std::string& name, const test::FileList& files) {
        return test::stage_files(game, "resourcepacks/" + name, files);
    }
    // An empty version stands for no version chosen; nothing is then compatible and the shown
    // version falls back to the label.
    Result<PackSummary> read(std::string_view name, std::string_view version = "") const {
        return read_pack_metadata(game.path(), packs, name, version);
    }
    // The fingerprint is taken from the pack on disk, so the pack has to be in place before this
    // is called.
    fs::path store_of(std::string_view name) const {
        return conversion_store_dir(game.path(), pack_fingerprint(packs / name).value()).value();
    }
};

TEST_F(PackMetadata, DeclaredFormatsGiveTheLabelTheFitAndTheShownVersion) {
    struct Case {
        std::string mcmeta;
        std::string_view version;
        std::optional<std::int32_t> pack_format;
        std::string_view label;
        bool compatible;
        std::string_view display;
    };
    // The summary's pack_format is the highest declared number: [15, 34] gives 34. If the chosen
    // version fits, it is shown, as 1.20.4 with its format 22; if not, the last version of the
    // highest format is shown, as 1.16.5 for 6. Overlay ranges count too: 34, 42 to 46 and 55 give
    // a label up to 1.21.5, and the entry "x" is passed over. A format given as a string, or a
    // root that is an array, declares nothing.
    const Case cases[] = {
        {R"({"pack":{"pack_format":15,"supported_formats":[15,34]}})", "1.20.4", 34, "1.20\u20131.21.1", true, "1.20.4"},
        {R"({"pack":{"pack_format":6}})", "1.21.4", 6, "1.16.2\u20131.16.5", false, "1.16.5"},
        {R"({"pack":{"pack_format":6}})", "", 6, "1.16.2\u20131.16.5", false, "1.16.2\u20131.16.5"},
        {R"({"pack":{"pack_format":10}})", "1.21.4", 10, "format 10", false, "format 10"},
        {R"({"pack":{"pack_format":46}})", "1.21.12", 46, "1.21.4", false, "1.21.4"},
        {R"({"pack":{"min_format":70,"max_format":[65]}})", "1.21.9", 70, "format 65\u201370", true, "1.21.9"},
        {R"({"pack":{"pack_format":34},"overlays":{"entries":[{"formats":[46,42]},{"min_format":55,"max_format":55},"x"]}})",
         "1.21.4", 55, "1.21\u20131.21.5", true, "1.21.4"},
        {R"({"pack":{"pack_format":34},"overlays":{"entries":[{"formats":[46,42]}]}})", "1.21.5", 46,
         "1.21\u20131.21.4", false, "1.21.4"},
        {R"({"pack":{"pack_format":"15","description":"x"}})", "1.20.4", std::nullopt, "Unknown format", false,
         "Unknown format"},
        {R"([{"pack":{"pack_format":15}}])", "1.20.1", std::nullopt, "Unknown format", false, "Unknown format"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A separate name for each case keeps the packs apart in the one game directory.
        const std::string name = "Pack " + std::to_string(index++);
        add_folder(name, {{"pack.mcmeta", c.mcmeta}});
        const auto summary = read(name, c.version).value();
        EXPECT_EQ(summary.pack_format, c.pack_format) << c.mcmeta;
        EXPECT_EQ(summary.format_label, c.label) << c.mcmeta;
        EXPECT_EQ(summary.compatible, c.compatible) << c.mcmeta;
        EXPECT_EQ(summary.display_version, c.display) << c.mcmeta << " " << c.version;
        // A pack can be converted once some format was read, even one like 10 that belongs to no
        // version.
        EXPECT_EQ(summary.convertible, c.pack_format.has_value()) << c.mcmeta;
    }
}

TEST_F(PackMetadata, TheAnswerKeepsItsKeysInOrder) {
    // The title loses what follows the dot even for a folder, so "My.Pack" is shown as "My".
    add_folder("My.Pack", {{"pack.mcmeta", R"({"pack":{"pack_format":15,"description":"Hi"}})"}});
    const auto store = store_of("My.Pack");
    put(store / "1.21.4.zip", "zip");
    put(store / "1.21.4.json", R"({"created_unix":1700000000,"from_version":"1.20.1","to_version":"1.21.4","note":"n"})");
    // Compares the compact text as a whole, which pins key order and spelling and shows absent
    // values written as null. The copy's 3 bytes are the length of the content "zip", while its
    // time and note come from the sidecar.
    EXPECT_EQ(json::write_record_compact(read("My.Pack", "1.20.1").value()),
              R"({"name":"My.Pack","title":"My","description":"Hi","coverPngBase64":null,"packFormat":15,)"
              R"("formatLabel":"1.20–1.20.1","compatible":true,"displayVersion":"1.20.1","convertible":true,)"
              R"("copies":[{"mcVersion":"1.21.4","bytes":3,"createdUnix":1700000000,"note":"n"}],"error":null,)"
              R"("enabled":false})");
}

TEST_F(PackMetadata, AZipIsReadOnlyThroughItsRootEntries) {
    const std::string mcmeta = R"({"pack":{"pack_format":15,"description":"Zipped"}})";
    add_zip("Nested.zip", {{"pack/pack.mcmeta", mcmeta}});
    add_zip("Upper.zip", {{"PACK.MCMETA", mcmeta}});
    // Encrypts the entry, so its name can be listed but its content cannot be read without the
    // password.
    add_zip("Locked.zip", {{"pack.mcmeta", mcmeta}}, {"-P", "secret"});
    add_zip("Plain.zip", {{"pack.mcmeta", mcmeta}});
    fs::rename(test::python_zip(work, "Python.zip", {{"pack.mcmeta", mcmeta, "stored"}, {"pack.png", "not a picture"}}),
               packs / "Python.zip");

    // A document in a subfolder, in upper case or behind a password is treated as no document: the
    // pack is still listed with an unknown format and does not fail.
    for (const auto* name : {"Nested.zip", "Upper.zip", "Locked.zip"}) {
        const auto summary = read(name, "1.20.1").value();
        EXPECT_EQ(summary.format_label, "Unknown format") << name;
        EXPECT_FALSE(summary.convertible) << name;
        EXPECT_EQ(summary.description, "") << name;
        EXPECT_EQ(summary.display_version, "Unknown format") << name;
    }
    for (const auto* name : {"Plain.zip", "Python.zip"}) {
        const auto summary = read(name, "1.20.1").value();
        // Drops the 4 characters of ".zip" to get the expected title.
        EXPECT_EQ(summary.title, std::string_view(name).substr(0, std::string_view(name).size() - 4));
        EXPECT_EQ(summary.description, "Zipped") << name;
        EXPECT_TRUE(summary.compatible) << name;
        // Plain.zip has no pack.png and Python.zip has one that is no picture; both simply have no
        // cover.
        EXPECT_EQ(summary.cover_png_base64, std::nullopt) << name;
    }
}

TEST_F(PackMetadata, MetadataLargerThanItsCeilingFailsThePack) {
    // 524288 bytes, or 512 KiB, is the largest document accepted, and one byte more fails the
    // whole pack. Folders and zips share the limit but word the error differently.
    add_folder("Exact", {{"pack.mcmeta", mcmeta_of_size(524288)}});
    add_folder("Over", {{"pack.mcmeta", mcmeta_of_size(524289)}});
    add_zip("Exact.zip", {{"pack.mcmeta", mcmeta_of_size(524288)}});
    add_zip("Over.zip", {{"pack.mcmeta", mcmeta_of_size(524289)}});

    EXPECT_EQ(read("Exact", "1.20.1").value().pack_format, 15);
    EXPECT_EQ(read("Exact.zip", "1.20.1").value().pack_format, 15);
    EXPECT_EQ(read("Over").error(), "pack.mcmeta is too large.");
    EXPECT_EQ(read("Over.zip").error(), "File is too large to read safely.");
    // The long description is cut to 280 letters plus an ellipsis, which takes 3 bytes in UTF-8,
    // so size() is 283.
    EXPECT_EQ(read("Exact").value().description.size(), 280 + std::string_view("\u2026").size());
}

TEST_F(PackMetadata, TheDocumentMayStartWithAByteOrderMarkButNotCarryGarbage) {
    add_folder("Marked", {{"pack.mcmeta", "\xEF\xBB\xBF{\"pack\":{\"pack_format\":15}}"}});
    add_zip("Marked.zip", {{"pack.mcmeta", "\xEF\xBB\xBF{\"pack\":{\"pack_format\":15}}"}});
    add_folder("Garbage", {{"pack.mcmeta", "{\"pack\":{}}\n x"}});
    add_zip("Broken.zip", {{"pack.mcmeta", "{\"pack\":"}});

    EXPECT_EQ(read("Marked").value().pack_format, 15);
    EXPECT_EQ(read("Marked.zip").value().pack_format, 15);
    EXPECT_EQ(read("Garbage").error(), "pack.mcmeta: trailing characters at line 2 column 2");
    EXPECT_TRUE(read("Broken.zip").error().starts_with("pack.mcmeta: ")) << read("Broken.zip").error();
}

TEST_F(PackMetadata, PacksThatCannotBeReadFailWithTheirText) {
    game.write("resourcepacks/Fake.zip", "this is no zip archive");
    add_folder("Linked", {{"pack.mcmeta", "{}"}});
    // The metadata is a valid object, so the link alone makes the pack fail.
    fs::create_symlink("/etc/hostname", packs / "Linked" / "pack.png");

    EXPECT_EQ(read("Missing.zip").error(), "Resource pack \"Missing.zip\" was not found.");
    EXPECT_EQ(read("../x").error(), "Invalid resource pack name.");
    EXPECT_TRUE(read("Fake.zip").error().starts_with("Could not read zip: ")) << read("Fake.zip").error();
    EXPECT_EQ(read("Linked").error(), pack_symlink_error);

    // A FIFO among the files must not hold the listing waiting for a writer.
    add_folder("Piped", {{"pack.mcmeta", R"({"pack":{"pack_format":15}})"}});
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a cover
    // must be known to be a regular file before it is read.
    ASSERT_EQ(::mkfifo((packs / "Piped" / "pack.png").c_str(), 0644), 0);
    EXPECT_EQ(read("Piped").value().cover_png_base64, std::nullopt);

    // No pack.mcmeta at all is not an error, unlike a damaged one: the pack is listed with an
    // unknown format and an empty description.
    add_folder("Bare", {{"textures/a.png", "x"}});
    const auto bare = read("Bare", "1.20.1").value();
    EXPECT_EQ(bare.format_label, "Unknown format");
    EXPECT_EQ(bare.description, "");
}

TEST_F(PackMetadata, CopiesAndNotesComeFromThePacksStoreFolder) {
    add_folder("Old", {{"pack.mcmeta", R"({"pack":{"pack_format":6}})"}});
    const auto store = store_of("Old");
    const auto put_in_store = [&](std::string_view file, std::string_view content) { put(store / file, content); };
    // Only a valid version followed by a lower-case .zip counts as a copy. Of these files that
    // leaves 1.20.1 and 1.21.4, while notes.txt, "1.21.ZIP" and "bad version.zip" are passed over.
    put_in_store("1.21.4.zip", "0123456789");
    put_in_store("1.20.1.zip", "abc");
    put_in_store("notes.txt", "x");
    put_in_store("1.21.ZIP", "x");
    put_in_store("bad version.zip", "x");
    put_in_store("1.20.1.json", R"({"created_unix":1700000000,"from_version":"1.16.5","to_version":"1.20.1","note":"approximate"})");
    // The repeated key makes this sidecar unusable. The copy is still listed, with a creation time
    // of 0 and no note.
    put_in_store("1.21.4.json", R"({"created_unix":5,"created_unix":6,"from_version":"1.16.5","to_version":"1.21.4"})");
    put_in_store("1.21.4.error", "should not show: a copy exists");
    put_in_store("1.20.4.error", "  Converter failed.\n");
    put_in_store("1.20.2.error", " \n\t");

    const auto with_copy = read("Old", "1.21.4").value();
    ASSERT_EQ(with_copy.copies.size(), 2u);
    // The copies come in version order although 1.21.4 was written first.
    EXPECT_EQ(with_copy.copies[0].mc_version, "1.20.1");
    EXPECT_EQ(with_copy.copies[0].bytes, 3u);
    EXPECT_EQ(with_copy.copies[0].created_unix, 1700000000);
    EXPECT_EQ(with_copy.copies[0].note, "approximate");
    EXPECT_EQ(with_copy.copies[1].mc_version, "1.21.4");
    EXPECT_EQ(with_copy.copies[1].bytes, 10u);
    EXPECT_EQ(with_copy.copies[1].created_unix, 0);  // its sidecar repeats a key
    EXPECT_EQ(with_copy.copies[1].note, std::nullopt);
    // Format 6 does not fit 1.21.4 by itself; the stored copy for that version is what lets it be
    // shown.
    EXPECT_EQ(with_copy.display_version, "1.21.4");
    EXPECT_EQ(with_copy.error, std::nullopt);

    const auto failed = read("Old", "1.20.4").value();
    // The error note is trimmed of its blanks and newline. With no copy for 1.20.4, the shown
    // version falls back to that of the pack's own format 6.
    EXPECT_EQ(failed.error, "Converter failed.");
    EXPECT_EQ(failed.display_version, "1.16.5");
    // A note of nothing but whitespace counts as none, just like the absent file for 1.19 below.
    EXPECT_EQ(read("Old", "1.20.2").value().error, std::nullopt);
    EXPECT_EQ(read("Old", "1.19").value().error, std::nullopt);
}

TEST_F(PackMetadata, AVersionThatIsNoFileNameReadsNothingOutsideTheStore) {
    add_folder("Old", {{"pack.mcmeta", R"({"pack":{"pack_format":6}})"}});
    const auto store = store_of("Old");
    // "<store>/../../x.error" would be <game dir>/.ruvo/x.error.
    game.write(".ruvo/x.error", "planted");
    game.write(".ruvo/x.deleted", "planted");
    // Proves that the joined path really reaches the planted file. Without this, the checks below
    // could pass merely because the path led nowhere.
    ASSERT_TRUE(fs::exists(store / "../../x.error"));

    const auto summary = read("Old", "../../x").value();
    EXPECT_EQ(summary.error, std::nullopt);
    EXPECT_EQ(summary.display_version, "1.16.5");
    // The marker lookup takes the version by its own route, so it is checked separately from the
    // summary.
    EXPECT_FALSE(copy_deleted_marker_exists(game.path(), pack_fingerprint(packs / "Old").value(), "../../x"));
}

TEST(PackDescriptions, TheTextIsFlattenedCleanedAndCut) {
    struct Case {
        std::string json;
        std::string expected;
    };
    // 50 times 6 characters makes 300. The last blank is trimmed and the cut at 280 falls inside a
    // word, after "abcd", since 280 is 46 * 6 + 4.
    const std::string words_300 = test::repeat("abcde ", 50);
    // A non-empty text wins over translate, and numbers, booleans and null inside a list add
    // nothing. A section sign goes together with the character after it. Tabs, newlines and
    // no-break spaces become single blanks, whereas a carriage return and other control characters
    // vanish without one. The limit counts characters, not bytes: 280 two-byte letters stay whole
    // and the 281st becomes an ellipsis.
    const Case cases[] = {
        {R"("Plain")", "Plain"},
        {R"({"text":"A","extra":[{"text":"B"},"C"]})", "ABC"},
        {R"({"translate":"pack.description.key","with":["x"],"color":"red"})", "pack.description.key"},
        {R"({"text":"","translate":"used"})", "used"},
        {R"({"text":"T","translate":"unused"})", "T"},
        {R"(["A", 1, true, null, {"text":"B"}])", "AB"},
        {R"(42)", ""},
        {R"("§aGreen §lBold")", "Green Bold"},
        {R"("trailing §")", "trailing"},
        {R"("  one\ttwo\nthree  ")", "one two three"},
        {R"("A\rB")", "AB"},
        {R"("A\u00a0B")", "A B"},
        {R"("A\u0085B\u0007C\u007fD")", "ABCD"},
        {"\"" + std::string(280, 'x') + "\"", std::string(280, 'x')},
        {"\"" + std::string(300, 'x') + "\"", std::string(280, 'x') + "\u2026"},
        {"\"" + test::repeat("\u00e9", 281) + "\"", test::repeat("\u00e9", 280) + "\u2026"},
        {"\"" + words_300 + "\"", words_300.substr(0, 280) + "\u2026"},
    };
    for (const auto& [text, expected] : cases) {
        // The two steps run in this order because cleaning works on one flat string, which the
        // first step joins from the nested parts.
        EXPECT_EQ(clean_description(description_text(nlohmann::ordered_json::parse(text))), expected) << text;
    }
}

}  // namespace ruvo::resource_packs::pack_metadata_test

// Importing, renaming, deleting and clearing custom backgrounds in a temporary launcher folder.
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/rgba_image.hpp"
#include "desktop/png_encode.hpp"
#include "media/background_commands.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;

// A small opaque red picture, so that an import has an accent colour to find.
std::string red_png() {
    // The vector starts empty and the loop appends one RGBA quadruple per pixel, 8 x 8 = 64 times,
    // which gives 256 bytes. Each call encodes the picture anew, and the tests compare a stored
    // file with a second call, so they rely on the encoder giving the same bytes for the same
    // picture.
    core::RgbaImage image{8, 8, {}};
    for (int i = 0; i < 64; ++i) image.pixels.insert(image.pixels.end(), {200, 20, 20, 255});
    return desktop::encode_png(image).value();
}

// Shared setup for the import, rename, delete and clear tests. The launcher folder handed to the
// commands is the temporary one, and `folder()` is the place inside it where they must put their
// files.
class BackgroundCommands : public test::TempDirTest {
protected:
    // Records the paths that the commands open to the page, so a test can look at the last entry
    // right after a call.
    test::RecordingAppHandle app;
    // Left empty on purpose: imports then run without video tools, which is the case where a video
    // gets no accent colour.
    const std::optional<desktop::VideoTools> no_tools;
    fs::path folder() const { return temp / "backgrounds"; }

    // Builds the request of a drop. Without a name the header is left out altogether, which is a
    // different case from an empty header value.
    core::RawRequest dropped(std::string body, std::optional<std::string> name) const {
        core::RawRequest request{std::move(body), {}};
        if (name) request.headers.emplace_back("X-File-Name", *name);
        return request;
    }
    // "1766000000000-My_Photo.png" answers "My_Photo.png".
    static std::string without_time(const std::string& stored) {
        // The whole name must match. The digits stop at the first dash, so a counter would stay in
        // the answer: "170-3-x.png" gives "3-x.png", and a test expecting "x.png" would notice it.
        // Without a match the expectation fails and the answer is an empty string.
        std::smatch match;
        EXPECT_TRUE(std::regex_match(stored, match, std::regex(R"((\d+)-(.*))"))) << stored;
        return match[2];
    }
};

TEST_F(BackgroundCommands, DroppedBytesAreStoredUnderTheirHeaderName) {
    // Each row goes from the header to the answered name and then to the stored one. "a+b%2Bc.jpg"
    // is percent-decoded to "a+b+c.jpg", where the plain plus stays a plus, and is stored as
    // "a_b_c.jpg". The two bytes of "é" become a single underscore. "%FF" does not decode to valid
    // UTF-8, so the raw text is kept as the name. Raw bytes outside ASCII and a raw tab are
    // refused like a missing header.
    const struct {
        std::optional<std::string> header;
        const char* answered;  // nullptr: refused as no image or video
        const char* stored;
    } cases[] = {
        {"My%20Photo.png", "My Photo.png", "My_Photo.png"},
        {"C:\\temp\\a.png", "a.png", "a.png"},
        {"folder/clip.WEBM", "clip.WEBM", "clip.WEBM"},
        {"a+b%2Bc.jpg", "a+b+c.jpg", "a_b_c.jpg"},
        {"caf%C3%A9.gif", "café.gif", "caf_.gif"},
        {"..hidden.bmp", "..hidden.bmp", "hidden.bmp"},
        {std::nullopt, nullptr, nullptr},
        {"caf\xC3\xA9.png", nullptr, nullptr},
        {"bad\tname.png", nullptr, nullptr},
        {"notes.txt", nullptr, nullptr},
        {"a%FF.png", "a%FF.png", "a_FF.png"},
        {"photo.png.", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The body is the same valid picture in every row, so a refusal can only come from the
        // header.
        auto imported = import_background_bytes(app, temp.path(), dropped(red_png(), c.header), no_tools);
        if (!c.answered) {
            ASSERT_FALSE(imported) << c.header.value_or("(none)");
            EXPECT_EQ(imported.error(), "Unsupported file type. Use an image or video.");
            continue;
        }
        ASSERT_TRUE(imported) << imported.error();
        EXPECT_EQ(imported->filename, c.answered);
        // The answered path is the stored file itself, directly in the backgrounds folder:
        // directory parts such as "C:\temp\" or "folder/" must not survive into it.
        const fs::path stored(imported->path);
        EXPECT_EQ(stored.parent_path(), folder());
        EXPECT_EQ(without_time(stored.filename().string()), c.stored);
        EXPECT_EQ(test::TempDir::read(stored), red_png());
    }
}

TEST_F(BackgroundCommands, ALongNameIsStoredShortenedBeforeItsExtension) {
    // 251 letters and the 4 of ".png" make 255. The time prefix has to fit in as well, so the stem
    // gives way: with 13 digits and a dash, 255 - 14 - 4 leaves 237 letters. The answered name
    // stays unshortened.
    const std::string longest = std::string(251, 'n') + ".png";  // 255 bytes, as long as a name can be
    auto imported = import_background_bytes(app, temp.path(), dropped(red_png(), longest), no_tools);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->filename, longest);
    const std::string stored = fs::path(imported->path).filename().string();
    EXPECT_EQ(stored.size(), 255u);
    // The extension must survive the cut, because the kind of a background is told from it.
    EXPECT_TRUE(stored.ends_with("nnn.png")) << stored;
    EXPECT_EQ(imported->media_type, "image");
}

TEST_F(BackgroundCommands, DroppedBytesMustBeBytesAndNotEmpty) {
    // A request without raw bytes is told apart from one whose bytes are empty, and each has its
    // own message. The file name is valid in both, so it cannot be the cause.
    auto json_body = import_background_bytes(app, temp.path(), {std::nullopt, {{"x-file-name", "a.png"}}}, no_tools);
    ASSERT_FALSE(json_body);
    EXPECT_EQ(json_body.error(), "Expected file contents.");
    auto empty = import_background_bytes(app, temp.path(), dropped("", "a.png"), no_tools);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "This file is empty or too large.");
    // The folder may be missing or present but empty. The existence check has to come first, since
    // `fs::is_empty` throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(folder()) && !fs::is_empty(folder()));
}

TEST_F(BackgroundCommands, AnImportAnswersItsKindAccentAndOpensTheFile) {
    const fs::path source = temp.write("picked/..hidden.png", red_png());
    // The blanks and the line break around the path must be trimmed, or no such file would be
    // found.
    auto imported = import_background_from_path(app, temp.path(), "  " + source.string() + "\n", no_tools);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->media_type, "image");
    EXPECT_EQ(imported->filename, "..hidden.png");
    // The answer keeps the leading dots for display, while the stored name loses them.
    EXPECT_EQ(without_time(fs::path(imported->path).filename().string()), "hidden.png");
    ASSERT_TRUE(imported->accent_color);
    EXPECT_EQ(imported->accent_color->front(), '#');
    // The second member is false for a single file; the folder listing records its folder with
    // true.
    EXPECT_EQ(app.allowed_paths().back(), std::make_pair(fs::path(imported->path), false));
    // An import copies: the picked file stays where it was.
    EXPECT_TRUE(fs::exists(source));

    // A video whose accent cannot be found still imports, without the key.
    auto video = import_background_from_path(app, temp.path(), temp.write("picked/clip.mp4", "not a clip").string(),
                                             no_tools);
    ASSERT_TRUE(video) << video.error();
    EXPECT_EQ(video->media_type, "video");
    EXPECT_FALSE(video->accent_color);
    // The key must be absent from the JSON, not present with a null.
    EXPECT_EQ(json::write_record_compact(*video).find("accent_color"), std::string::npos);
}

TEST_F(BackgroundCommands, ImportsFromPathRefuseWhatIsNoBackgroundFile) {
    // A directory with an image extension: the name alone would pass, so the refusal has to come
    // from a look at the file system.
    fs::create_directories(temp / "picked" / "folder.png");
    // The `temp.write` calls run while the table is built, so these files exist before the first
    // import. A file without an extension gets a shorter message than one with an unsupported
    // extension.
    const struct {
        fs::path source;
        const char* error;
    } cases[] = {
        {temp / "picked" / "missing.png", "File not found."},
        {temp / "picked" / "folder.png", "File not found."},
        {temp.write("picked/noext", "x"), "Unsupported file type."},
        {temp.write("picked/notes.txt", "x"), "Unsupported file type. Use an image or video."},
        {temp.write("picked/clip.m4v", "x"), "Unsupported file type. Use an image or video."},
    };
    for (const auto& c : cases) {
        auto imported = import_background_from_path(app, temp.path(), c.source.string(), no_tools);
        ASSERT_FALSE(imported) << c.source;
        EXPECT_EQ(imported.error(), c.error) << c.source;
    }
}

TEST_F(BackgroundCommands, ImportsOfOneNameAtOnceEachKeepAFileOfTheirOwn) {
    constexpr int imports = 8;
    // Sized before the threads start, so each one writes only its own element and no lock is
    // needed. The elements are read after all joins.
    std::vector<std::string> paths(imports);
    std::vector<std::thread> threads;
    for (int i = 0; i < imports; ++i) {
        // `i` is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            auto imported = import_background_bytes(app, temp.path(), dropped("bytes " + std::to_string(i), "same.png"),
                                                    no_tools);
            paths[i] = imported ? imported->path : imported.error();
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> contents;
    // Every import has its own bytes, "bytes 0" to "bytes 7". If two imports shared a stored file,
    // one text would be lost or read twice and the set would hold fewer than eight.
    for (const auto& path : paths) contents.insert(test::TempDir::read(path));
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(imports));
    // Exactly eight names also means that no temporary file is left behind in the folder.
    EXPECT_EQ(test::names_in(folder()).size(), static_cast<std::size_t>(imports));
}

TEST_F(BackgroundCommands, ATakenStoredNameGetsTheNextCounter) {
    fs::create_directories(folder());
    const auto written = [&](const std::string& bytes) {
        // The temporary file lies in the backgrounds folder itself, as in a real import.
        // `temp.write` takes a path relative to the temporary root, hence the conversion.
        const fs::path file = import_temporary_path(folder());
        temp.write(fs::relative(file, temp.path()).string(), bytes);
        return file;
    };
    auto first = place_background_file(folder(), "x.png", written("first"));
    ASSERT_TRUE(first);
    // The first file has no counter, so its name is the time, a dash and "x.png", and the text
    // before the first dash is the millisecond to block.
    const std::string ms = first->filename().string().substr(0, first->filename().string().find('-'));
    // Block the counters 1 and 2 as another import of the same millisecond would.
    temp.write("backgrounds/" + ms + "-1-x.png", "");
    // A directory blocks a name just as a file does.
    fs::create_directories(folder() / (ms + "-2-x.png"));
    // The plain name and the counters 1 and 2 are taken, so placements within the same millisecond
    // must get 3, then 4, then 5.
    int counter = 3;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const fs::path file = written("next");
        auto next = place_background_file(folder(), "x.png", file);
        ASSERT_TRUE(next);
        // Placing moves the temporary file; nothing may remain under its old name.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(test::TempDir::read(*next), "next");
        const std::string name = next->filename().string();
        if (!name.starts_with(ms + "-")) break;  // the clock moved on: a fresh name all the same
        EXPECT_EQ(name, ms + "-" + std::to_string(counter++) + "-x.png");
    }
    // Neither the first file nor the empty blocker was overwritten on the way to a free name.
    EXPECT_EQ(test::TempDir::read(*first), "first");
    EXPECT_EQ(test::TempDir::read(folder() / (ms + "-1-x.png")), "");
}

TEST_F(BackgroundCommands, RenamingCleansTheNameAndKeepsPrefixAndExtension) {
    // Only a leading number with its dash is kept: "1700000000000-3-Sunset.png" keeps the time but
    // loses the counter 3, and the "x-" of "x-a.webm" goes. The old extension is added even when
    // one was typed, so "beach.jpg" becomes "12-beach.jpg.jpg". The row with 70 letters has
    // neither a result nor an error here; it is checked after the loop.
    const struct {
        const char* current;
        std::string typed;
        const char* renamed;  // nullptr: fails with `error`
        const char* error;
    } cases[] = {
        {"1700000000000-3-Sunset.png", "  Beach: day?  ", "1700000000000-Beach day.png", nullptr},
        {"sunset.png", "dawn", "dawn.png", nullptr},
        {"12-a.jpg", "beach.jpg", "12-beach.jpg.jpg", nullptr},
        {"x-a.webm", "clip", "clip.webm", nullptr},
        {"b.gif", "..dots..", "dots.gif", nullptr},
        {"c.png", std::string(70, 'n'), nullptr, nullptr},
        {"d.png", " ?*: ", nullptr, "Enter a name."},
        {"e.png", "...", nullptr, "Enter a name."},
        {"f.png", "tab\there\x01", "tabhere.png", nullptr},
        {"readme.txt", "notes", nullptr, "Renamed file could not be read."},
    };
    for (const auto& c : cases) {
        const fs::path current = temp.write(std::string("backgrounds/") + c.current, "pixels");
        auto renamed = rename_background(app, temp.path(), current.string(), c.typed);
        if (c.renamed) {
            ASSERT_TRUE(renamed) << c.current << ": " << renamed.error();
            EXPECT_EQ(renamed->filename, c.renamed);
            EXPECT_EQ(renamed->path, (folder() / c.renamed).string());
            EXPECT_FALSE(fs::exists(current));
            // The file has a new path, so that path must be opened to the page too.
            EXPECT_EQ(app.allowed_paths().back(), std::make_pair(folder() / c.renamed, false));
        } else if (c.error) {
            ASSERT_FALSE(renamed) << c.current;
            EXPECT_EQ(renamed.error(), c.error) << c.current;
        }
    }
    // The text file was renamed before the error came: the message is about reading the result,
    // and the rename is not undone.
    EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
    // 70 typed letters are cut to 60, not counting the extension.
    EXPECT_TRUE(fs::exists(folder() / (std::string(60, 'n') + ".png")));
}

TEST_F(BackgroundCommands, RenamingToTheSameOrATakenNameOrOutsideTheFolder) {
    const fs::path sunset = temp.write("backgrounds/sunset.png", "a");
    temp.write("backgrounds/dawn.png", "b");
    const fs::path outside = temp.write("elsewhere/x.png", "c");
    // The target is the file itself, so this must not be taken for a name clash.
    auto same = rename_background(app, temp.path(), sunset.string(), "sunset");
    ASSERT_TRUE(same) << same.error();
    EXPECT_EQ(same->filename, "sunset.png");
    EXPECT_TRUE(fs::exists(sunset));

    // A path outside, a missing file and the folder itself share one message. Only the clash gets
    // its own.
    const struct {
        fs::path path;
        const char* name;
        const char* error;
    } refused[] = {
        {sunset, "dawn", "A file with this name already exists."},
        {outside, "y", "Unknown background file."},
        {folder() / "gone.png", "y", "Unknown background file."},
        {folder(), "y", "Unknown background file."},
    };
    for (const auto& c : refused) {
        auto renamed = rename_background(app, temp.path(), c.path.string(), c.name);
        ASSERT_FALSE(renamed) << c.path;
        EXPECT_EQ(renamed.error(), c.error) << c.path;
    }
    // The refused rename left the other file's content alone.
    EXPECT_EQ(test::TempDir::read(folder() / "dawn.png"), "b");
}

TEST_F(BackgroundCommands, DeletingTakesOnlyFilesOfTheFolder) {
    const fs::path inside = temp.write("backgrounds/a.png", "a");
    const fs::path outside = temp.write("elsewhere/b.png", "b");
    fs::create_directories(folder() / "sub");
    // The link lies in the folder but its target does not, so looking at the parent directory of
    // the path alone would let it through.
    fs::create_symlink(outside, folder() / "link.png");

    EXPECT_TRUE(delete_background(temp.path(), " " + inside.string() + " "));
    EXPECT_FALSE(fs::exists(inside));
    // `inside` was deleted just above and is now refused because it no longer exists.
    for (const fs::path& refused : {inside, outside, folder() / "link.png"}) {
        auto deleted = delete_background(temp.path(), refused.string());
        ASSERT_FALSE(deleted) << refused;
        EXPECT_EQ(deleted.error(), "Invalid background path.");
    }
    // A directory in the folder is answered with success yet left in place.
    EXPECT_TRUE(delete_background(temp.path(), (folder() / "sub").string()));
    EXPECT_TRUE(fs::is_directory(folder() / "sub"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(BackgroundCommands, ClearingRemovesEveryFileButKeepsSubfolders) {
    // The folder does not exist yet, and clearing nothing is a success.
    EXPECT_TRUE(clear_custom_background(temp.path()));
    temp.write("backgrounds/a.png", "a");
    // Clearing does not look at the extension, so a file that is no background goes as well.
    temp.write("backgrounds/notes.txt", "b");
    temp.write("backgrounds/sub/keep.png", "c");
    EXPECT_TRUE(clear_custom_background(temp.path()));
    EXPECT_EQ(test::names_in(folder()), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::exists(folder() / "sub" / "keep.png"));
}

}  // namespace
}  // namespace ruvo::media

// The game's backend choice in options.txt: the version gate, value parsing, reading and the
// line-preserving rewrite.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "settings/graphics_backend.hpp"
#include "settings_env.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::settings {
namespace {

namespace fs = std::filesystem;
using B = GraphicsBackend;

// Parts compare as numbers, not as text: `26.10` is above `26.2`, and `26.02` equals it. After the
// numbers a suffix may follow a hyphen, a space, a plus sign or a no-break space.
TEST(GraphicsBackendGate, OpensAt26Point2) {
    for (const char* yes : {"26.2", "26.02", "26.2.1", "26.10", "27", "26.2-pre1", "26.2 Snapshot 3", "26.2+build.7",
                            "26.2\u00a0", "26.2.0"}) {
        EXPECT_TRUE(version_has_backend_switch(yes)) << yes;
    }
    // `26` alone lies below the gate because no minor part reaches 2. A leading space is not
    // trimmed, an empty part as in `26.2.` or `26..2` spoils the whole version, and 4294967296 is
    // 2^32, one more than a 32-bit unsigned number holds.
    for (const char* no : {"26.1.9", "26", "1.21.8", "26w14a", " 26.2", "26.2.", "26..2", "26.4294967296", "",
                           "-26.2", "26.x"}) {
        EXPECT_FALSE(version_has_backend_switch(no)) << no;
    }
}

// Spaces are removed outside the quotes and inside them, the quotes need not balance, and case is
// ignored. `default` is a recognised choice of its own, distinct from nullopt, which stands for
// text that names no backend.
TEST(GraphicsBackendValue, ParsesQuotesSpacesAndCapitals) {
    const struct {
        const char* text;
        std::optional<B> expected;
    } cases[] = {
        {"opengl", B::opengl},      {" \"Vulkan\" ", B::vulkan}, {"\"\"VULKAN\"", B::vulkan},
        {"\" OpenGL \"", B::opengl}, {"default", B::default_choice}, {"", std::nullopt},
        {"\"\"", std::nullopt},      {"metal", std::nullopt},     {"open gl", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_graphics_backend(c.text), c.expected) << c.text;
}

// The rewrite works on text alone. The first key line is replaced where it stands and keeps its
// own line end, or the lack of one; later key lines are dropped together with theirs. Indentation
// before the key still counts as a key line but is not kept. Without a key line one is appended,
// after a line feed if the text lacks a final one: `a:1\nb:2` gains `\n` before the key and `\n`
// after the value.
TEST(GraphicsBackendRewrite, ReplacesTheFirstKeyLineAndKeepsTheRest) {
    const struct {
        const char* name;
        std::string before;
        B backend;
        std::string after;
    } cases[] = {
        {"empty file", "", B::vulkan, "preferredGraphicsBackend:\"vulkan\"\n"},
        {"carriage returns kept", "a:1\r\npreferredGraphicsBackend:\"opengl\"\r\nb:2\r\n", B::vulkan,
         "a:1\r\npreferredGraphicsBackend:\"vulkan\"\r\nb:2\r\n"},
        {"two key lines leave one in the first's place",
         "preferredGraphicsBackend:x\nb:2\n  preferredGraphicsBackend:\"vulkan\"\nc:3", B::opengl,
         "preferredGraphicsBackend:\"opengl\"\nb:2\nc:3"},
        {"no key line and no final line feed", "a:1\nb:2", B::opengl,
         "a:1\nb:2\npreferredGraphicsBackend:\"opengl\"\n"},
        {"no key line", "a:1\n", B::vulkan, "a:1\npreferredGraphicsBackend:\"vulkan\"\n"},
        {"a last key line without a line end", "a:1\n\tpreferredGraphicsBackend:opengl", B::vulkan,
         "a:1\npreferredGraphicsBackend:\"vulkan\""},
        {"a key in another case is another option", "PreferredGraphicsBackend:vulkan\n", B::opengl,
         "PreferredGraphicsBackend:vulkan\npreferredGraphicsBackend:\"opengl\"\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(options_text_with_backend(c.before, c.backend), c.after) << c.name;
}

class GraphicsBackendFile : public fixture::SettingsEnv {
protected:
    fs::path options() const { return game_dir() / "options.txt"; }
};

// An unrecognised value does not end the search: with `metal` on the first key line and `opengl`
// on the third line, the answer is opengl. A space between key and colon makes it a different key,
// and a byte that is not UTF-8 yields no value.
TEST_F(GraphicsBackendFile, ReadsTheFirstRecognisedKeyLine) {
    const struct {
        std::string text;
        std::optional<B> expected;
    } cases[] = {
        {"preferredGraphicsBackend:  \"Vulkan\"  \n", B::vulkan},
        {"preferredGraphicsBackend:vulkan", B::vulkan},
        {"preferredGraphicsBackend:metal\nx:1\r\npreferredGraphicsBackend:opengl\r\n", B::opengl},
        {"preferredGraphicsBackend:default\n", B::default_choice},
        {"preferredGraphicsBackend :vulkan\n", std::nullopt},
        {"preferredGraphicsBackend:\xff\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        fixture::write_file(options(), c.text);
        EXPECT_EQ(read_graphics_backend(game_dir()), c.expected) << c.text;
    }
    // A missing file reads the same as one without the key, so callers of the reader cannot tell
    // the two apart.
    fs::remove(options());
    EXPECT_EQ(read_graphics_backend(game_dir()), std::nullopt);
}

TEST_F(GraphicsBackendFile, StateReadsTheFileOnlyForVersionsWithTheSwitch) {
    // No options.txt has been written yet. The switch is still supported, because support depends
    // on the version alone, and only the backend is empty.
    EXPECT_EQ(graphics_backend_state("26.2"), (GraphicsBackendState{true, std::nullopt}));
    fixture::write_file(options(), "preferredGraphicsBackend:vulkan\n");
    EXPECT_EQ(graphics_backend_state("26.2"), (GraphicsBackendState{true, B::vulkan}));
    // The file still says vulkan here, so the empty backend comes from the version gate and not
    // from the file.
    EXPECT_EQ(graphics_backend_state("1.21.8"), (GraphicsBackendState{false, std::nullopt}));
    EXPECT_EQ(serialize_graphics_backend_state(graphics_backend_state("26.2")), R"({"supported":true,"backend":"vulkan"})");
    EXPECT_EQ(serialize_graphics_backend_state(graphics_backend_state("1.0")), R"({"supported":false,"backend":null})");
}

// The cases pin the order of the checks by breaking two rules at once. `1.21.8` with `metal` gets
// the value message, so the value is checked before the version. `1.21.8` with `default` gets the
// version message, so the version is checked before default is refused. Only `26.2` with
// `"Default"` reaches that last refusal, which reuses the value message.
TEST_F(GraphicsBackendFile, SetChecksTheValueThenTheVersionThenDefault) {
    const struct {
        const char* version;
        const char* backend;
        const char* message;
    } cases[] = {
        {"26.2", "metal", "Pick OpenGL or Vulkan."},
        {"1.21.8", "metal", "Pick OpenGL or Vulkan."},
        {"1.21.8", "default", "This Minecraft version has no OpenGL/Vulkan switch."},
        {"1.21.8", "vulkan", "This Minecraft version has no OpenGL/Vulkan switch."},
        {"26.2", "\"Default\"", "Pick OpenGL or Vulkan."},
    };
    for (const auto& c : cases) EXPECT_EQ(set_graphics_backend(c.version, c.backend).error(), c.message) << c.backend;
    // A refused choice must leave the disk alone; not even an empty options.txt may appear.
    EXPECT_FALSE(fs::exists(options()));
}

TEST_F(GraphicsBackendFile, SetWritesTheLineAndAnswersWhatItWrote) {
    // The quoted, padded and capitalised input is parsed first, and the file gets the canonical
    // lower-case spelling. Here options.txt does not exist, so setting a backend also creates it.
    auto set = set_graphics_backend("26.2", " \"OpenGL\" ");
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(*set, (GraphicsBackendState{true, B::opengl}));
    EXPECT_EQ(test::TempDir::read(options()), "preferredGraphicsBackend:\"opengl\"\n");

    // The key line sits between two others and the last line has no line end, so the comparison
    // below catches both a changed carriage return and an added final line feed.
    fixture::write_file(options(), "fov:0.5\r\npreferredGraphicsBackend:\"opengl\"\r\nlang:de_de");
    ASSERT_TRUE(set_graphics_backend("27", "VULKAN"));
    EXPECT_EQ(test::TempDir::read(options()), "fov:0.5\r\npreferredGraphicsBackend:\"vulkan\"\r\nlang:de_de");
}

TEST_F(GraphicsBackendFile, NeverReplacesAFileItCannotRead) {
    // The literal is split because a hex escape takes as many hex digits as follow, and the `a` of
    // `ais` would be read as one. Byte 0xe7 opens a three-byte UTF-8 sequence, and `a` cannot
    // continue it, so the text is not valid UTF-8.
    const std::string latin1 = "lang:fran\xe7" "ais\nfov:0.5\n";
    fixture::write_file(options(), latin1);
    auto set = set_graphics_backend("26.2", "vulkan");
    ASSERT_FALSE(set);
    EXPECT_NE(set.error().find("not UTF-8 text; it was left unchanged"), std::string::npos) << set.error();
    // The bytes must be identical: rewriting a text that was decoded wrongly would damage the
    // player's other options.
    EXPECT_EQ(test::TempDir::read(options()), latin1);

    fs::remove(options());
    fs::create_symlink("options.txt", options());  // a loop: open() fails with ELOOP
    set = set_graphics_backend("26.2", "vulkan");
    ASSERT_FALSE(set);
    EXPECT_NE(set.error().find("could not be read"), std::string::npos) << set.error();
    // A write that renamed a new file onto this path would leave a regular file, so the surviving
    // link shows that nothing was replaced.
    EXPECT_TRUE(fs::is_symlink(options()));
}

}  // namespace
}  // namespace ruvo::settings

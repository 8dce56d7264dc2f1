// Natives from jars made by Info-ZIP's zip: what is extracted and where, the layout's moves,
// the completeness check, and the cancellable 64 KiB copy.

#include "versions/java/natives.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "java_test_support.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "versions/java/stream_copy.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;
using test::info_zip;
using test::names_in;

// With "." natives lie directly in the natives folder; with a name such as "java" they are sorted
// into subfolders, and the named one takes whatever is neither LWJGL nor Netty.
launch::NativesLayout natives_layout_of(std::string subdir) {
    launch::NativesLayout layout;
    layout.library_subdir = std::move(subdir);
    return layout;
}

class NativesExtractionTest : public test::TempDirTest {
protected:
    fs::path natives() const { return temp / "natives"; }
    fs::path lwjgl_jar() const {
        // Two of the six entries should come out. The library under META-INF has a valid library
        // name, so only its folder can rule it out, and the .so.sha1 entry fails because the
        // suffix must stand at the end.
        return info_zip(temp, "lwjgl-natives.jar",
                        {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                         {"META-INF/liblwjgl_signed.so", "signature copy"},
                         {"linux/x64/org/lwjgl/liblwjgl.so", "lwjgl native"},
                         {"liblwjgl64.so", "lwjgl2 native"},
                         {"linux/x64/org/lwjgl/liblwjgl.so.sha1", "not a native"},
                         {"README.txt", "text"}});
    }
};

TEST_F(NativesExtractionTest, NestedNativesLandFlatAndMetaInfAndOtherFilesAreSkipped) {
    ASSERT_TRUE(extract_natives(lwjgl_jar(), natives(), natives_layout_of("."), "org.lwjgl:lwjgl:3.3.1:natives-linux"));
    // Folders inside the jar are dropped, so linux/x64/org/lwjgl/liblwjgl.so lands as liblwjgl.so.
    EXPECT_EQ(names_in(natives()), (std::vector<std::string>{"liblwjgl.so", "liblwjgl64.so"}));
    EXPECT_EQ(test::TempDir::read(natives() / "liblwjgl.so"), "lwjgl native");
    EXPECT_TRUE(natives_complete(natives(), natives_layout_of("."), false));
}

TEST_F(NativesExtractionTest, ExtractingTwiceReplacesTheFiles) {
    const auto jar = lwjgl_jar();
    ASSERT_TRUE(extract_natives(jar, natives(), natives_layout_of("."), "org.lwjgl:lwjgl:3.3.1:natives-linux"));
    // Changed content makes the second run prove itself: skipping files that exist would leave
    // "stale" in place.
    temp.write("natives/liblwjgl.so", "stale");
    ASSERT_TRUE(extract_natives(jar, natives(), natives_layout_of("."), "org.lwjgl:lwjgl:3.3.1:natives-linux"));
    EXPECT_EQ(test::TempDir::read(natives() / "liblwjgl.so"), "lwjgl native");
    // The exact listing also shows that no temporary file stays behind after a replacement.
    EXPECT_EQ(names_in(natives()), (std::vector<std::string>{"liblwjgl.so", "liblwjgl64.so"}));
}

TEST_F(NativesExtractionTest, ATargetThatCannotBeReplacedFailsAndLeavesNoTemporaryFile) {
    // Writing a file below this path turns liblwjgl.so into a folder that is not empty, which no
    // file can replace.
    temp.write("natives/liblwjgl.so/inside", "a folder stands where the file goes");
    auto extracted = extract_natives(lwjgl_jar(), natives(), natives_layout_of("."), "org.lwjgl:lwjgl:3.3.1:natives-linux");
    ASSERT_FALSE(extracted);
    // Temporary files carry "extract-" in their names, so no remaining name may contain it.
    for (const auto& name : names_in(natives())) EXPECT_EQ(name.find("extract-"), std::string::npos) << name;
}

// The coordinate of the library picks the folder: LWJGL goes to lwjgl, Netty to netty, and others
// such as jinput to the layout's own subfolder, here java.
TEST_F(NativesExtractionTest, JavaLayoutSortsJarsIntoLwjglNettyAndTheLibraryFolder) {
    const auto layout = natives_layout_of("java");
    const auto netty = info_zip(temp, "netty.jar", {{"META-INF/native/libnetty_transport_native_epoll_x86_64.so", "x"},
                                                    {"native/libnetty_transport_native_epoll_x86_64.so", "netty"}});
    const auto other = info_zip(temp, "jinput.jar", {{"libjinput-linux64.so", "jinput"}});
    ASSERT_TRUE(extract_natives(lwjgl_jar(), natives(), layout, "org.lwjgl:lwjgl:3.3.1:natives-linux"));
    ASSERT_TRUE(extract_natives(netty, natives(), layout, "io.netty:netty-transport-native-epoll:4.1.97:linux-x86_64"));
    ASSERT_TRUE(extract_natives(other, natives(), layout, "net.java.jinput:jinput-platform:2.0.5:natives-linux"));
    EXPECT_EQ(names_in(natives() / "lwjgl"), (std::vector<std::string>{"liblwjgl.so", "liblwjgl64.so"}));
    EXPECT_EQ(names_in(natives() / "netty"), (std::vector<std::string>{"libnetty_transport_native_epoll_x86_64.so"}));
    EXPECT_EQ(names_in(natives() / "java"), (std::vector<std::string>{"libjinput-linux64.so"}));
    EXPECT_TRUE(natives_complete(natives(), layout, false));
}

// Loose natives are sorted by file name, so liblwjgl_opengl.so goes to lwjgl and libopenal.so to
// java. A file already at the target is never overwritten: libkept.so keeps its content in java,
// and the loose copy stays where it was. Files that are not natives are not moved.
TEST_F(NativesExtractionTest, ArrangeMovesLooseNativesUnlessTheTargetIsThere) {
    const auto layout = natives_layout_of("java");
    temp.write("natives/liblwjgl_opengl.so", "loose lwjgl");
    temp.write("natives/libopenal.so", "loose other");
    temp.write("natives/notes.txt", "stays");
    temp.write("natives/libkept.so", "loose duplicate");
    temp.write("natives/java/libkept.so", "already in place");
    ASSERT_TRUE(arrange_natives_layout(natives(), layout));
    EXPECT_EQ(names_in(natives() / "lwjgl"), (std::vector<std::string>{"liblwjgl_opengl.so"}));
    EXPECT_EQ(names_in(natives() / "java"), (std::vector<std::string>{"libkept.so", "libopenal.so"}));
    EXPECT_EQ(test::TempDir::read(natives() / "java" / "libkept.so"), "already in place");
    EXPECT_EQ(names_in(natives()), (std::vector<std::string>{"java", "libkept.so", "lwjgl", "notes.txt"}));
}

TEST_F(NativesExtractionTest, CompletenessLooksWhereTheLayoutSays) {
    // The last argument says that the natives are on the class path; then the folder is not
    // needed, and it does not even exist yet.
    EXPECT_TRUE(natives_complete(natives(), natives_layout_of("."), true)) << "natives on the class path";
    EXPECT_FALSE(natives_complete(natives(), natives_layout_of("."), false)) << "missing folder";
    temp.write("natives/java/liblwjgl.so", "x");
    EXPECT_FALSE(natives_complete(natives(), natives_layout_of("."), false)) << "\".\" looks only at the folder itself";
    // The same file counts once the layout names its subfolder, although an LWJGL native would
    // normally be sorted into lwjgl.
    EXPECT_TRUE(natives_complete(natives(), natives_layout_of("java"), false));
}

TEST_F(NativesExtractionTest, LwjglNativeNamesAreExactCaseWithALibrarySuffix) {
    struct Case {
        const char* name;
        bool lwjgl;
    };
    for (const Case& c : {Case{"lwjgl64.dll", true}, Case{"liblwjgl.so", true}, Case{"liblwjgl64.so", true},
                          Case{"lwjgl.dylib", true}, Case{"LWJGL64.DLL", false}, Case{"lwjgl", false},
                          Case{"libLWJGL.so", false}, Case{"libopenal.so", false}, Case{"lwjgl.so.sha1", false}}) {
        // Each name gets a folder of its own, so a match from an earlier row cannot decide a later
        // one.
        const fs::path folder = temp / "has" / c.name;
        temp.write(std::string("has/") + c.name + "/" + c.name, "x");
        EXPECT_EQ(has_lwjgl_natives(folder), c.lwjgl) << c.name;
    }
}

// A natives classifier is required, and the older group org.lwjgl.lwjgl does not count even with
// one.
TEST(NativesLibraryNames, LwjglNativesLibraries) {
    EXPECT_TRUE(is_lwjgl_natives_library("org.lwjgl:lwjgl:3.3.1:natives-linux"));
    EXPECT_FALSE(is_lwjgl_natives_library("org.lwjgl:lwjgl:3.3.1"));
    EXPECT_FALSE(is_lwjgl_natives_library("org.lwjgl.lwjgl:lwjgl-platform:2.9.4:natives-linux"));
}

class StreamCopyTest : public test::TempDirTest {};

TEST_F(StreamCopyTest, AStreamOfOneBlockIsWrittenInOneWriteAndEndsOnTheEmptyRead) {
    // The content fills one block exactly, the edge case in which a full read does not yet tell
    // that the stream has ended.
    const std::string content(stream_copy_block, 'n');
    std::size_t offset = 0;
    std::vector<std::size_t> reads;
    // Hands out at most what the buffer holds and then 0, which marks the end of the stream. Each
    // size is recorded so that the number and length of the reads can be checked.
    const StreamRead read = [&](std::span<char> buffer) -> Result<std::size_t> {
        const std::size_t n = std::min(buffer.size(), content.size() - offset);
        std::copy_n(content.data() + offset, n, buffer.data());
        offset += n;
        reads.push_back(n);
        return n;
    };
    const fs::path out = temp / "copy.bin";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(copy_stream_cancellable(read, fd));
    ::close(fd);
    // The first read takes the whole block and the second finds nothing, so the buffer offered is
    // at least one block long and the copy stops at the first empty read.
    EXPECT_EQ(reads, (std::vector<std::size_t>{stream_copy_block, 0}));
    EXPECT_EQ(test::TempDir::read(out), content);
}

TEST_F(StreamCopyTest, ACancelledLaunchStopsBeforeTheFirstBlock) {
    java_testing::CancelledJavaScope scope;
    bool read_called = false;
    const StreamRead read = [&](std::span<char>) -> Result<std::size_t> {
        read_called = true;
        // Were this called, 0 would end the copy as a success, so the expected error can only come
        // from the cancellation.
        return 0;
    };
    const int fd = ::open((temp / "never.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    auto copied = copy_stream_cancellable(read, fd, scope.stop());
    ::close(fd);
    // Checked after the descriptor is closed, because a failing ASSERT returns at once and would
    // leave it open.
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "LAUNCH_CANCELLED");
    EXPECT_FALSE(read_called);
}

TEST_F(StreamCopyTest, AReadErrorEndsTheCopyWithItsText) {
    const StreamRead read = [](std::span<char>) -> Result<std::size_t> { return fail("CRC mismatch"); };
    const int fd = ::open((temp / "broken.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    auto copied = copy_stream_cancellable(read, fd);
    ::close(fd);
    ASSERT_FALSE(copied);
    // The reader's own text arrives unchanged, with nothing put in front.
    EXPECT_EQ(copied.error(), "CRC mismatch");
}

}  // namespace
}  // namespace ruvo::versions

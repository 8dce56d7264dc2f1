/*
 * Feeds text to the line splitter in chunks and compares the lines it calls back with, so that the
 * result is shown not to depend on where a chunk ends.
 */
#include "platform/line_splitter.hpp"

#include <gtest/gtest.h>

namespace ruvo::platform {
namespace {

using Lines = std::vector<std::string>;

// The finish call has to follow the last chunk: it hands on a line that no break has ended, such
// as "c" after "a", "b\n", "c".
Lines split(const std::vector<std::string>& chunks) {
    Lines lines;
    LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
    for (const auto& chunk : chunks) splitter.feed(chunk);
    splitter.finish();
    return lines;
}

TEST(LineSplitter, CutsAtLineBreaksWhereverTheChunksEnd) {
    struct Case {
        std::vector<std::string> chunks;
        Lines lines;
    };
    // A carriage return is dropped just before a newline, even when a chunk ends between the two,
    // and kept elsewhere. Two bare newlines make two empty lines, but an empty chunk makes none.
    const Case cases[] = {
        {{"a\nb\n"}, {"a", "b"}},
        {{"a", "b\n", "c"}, {"ab", "c"}},
        {{"crlf\r", "\nnext\r\n"}, {"crlf", "next"}},
        {{"\n\n"}, {"", ""}},
        {{"inner\rcarriage\n"}, {"inner\rcarriage"}},
        {{"unterminated"}, {"unterminated"}},
        {{""}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.chunks), c.lines) << c.chunks.front();
}

TEST(LineSplitter, HandsOnOverlongLinesInPieces) {
    const std::size_t max = LineSplitter::max_line;
    // The long line comes out as one piece of max bytes and one of 10. The newline ends the second
    // piece, which leaves "end" as the third line.
    std::string text(max + 10, 'x');
    text += "\nend\n";
    const auto lines = split({text});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), max);
    EXPECT_EQ(lines[1], std::string(10, 'x'));
    EXPECT_EQ(lines[2], "end");
    // A break right at the cut adds no empty line.
    EXPECT_EQ(split({std::string(max, 'y'), "\nz"}), (Lines{std::string(max, 'y'), "z"}));
}

}  // namespace
}  // namespace ruvo::platform

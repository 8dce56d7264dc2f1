// The server's output bytes as console lines.

#include <gtest/gtest.h>

#include "server/process/output_lines.hpp"

namespace ruvo::server {
namespace {

using Lines = std::vector<std::string>;

// One splitter gets all reads in order, so a line begun in one read can end in the next. With
// finish false, text without a line feed stays inside the splitter and is missing from the result.
Lines split(bool error_stream, const std::vector<std::string>& reads, bool finish = true) {
    Lines lines;
    ServerOutputLines splitter(error_stream, [&](std::string line) { lines.push_back(std::move(line)); });
    for (const auto& read : reads) splitter.feed(read);
    if (finish) splitter.finish();
    return lines;
}

TEST(ServerOutputLines, SplitsAtLineFeedsAndAtTheLimit) {
    const std::string a5000(5000, 'a');
    const std::string b4096(4096, 'b');
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        Lines expected;
    };
    // The limit counts across reads: of 3000 and then 2000 bytes, the first 1096 of the second
    // read fill the 4096 and 904 remain. In the invalid UTF-8, ff and fe give one replacement
    // character each, while the cut-off sequence e2 82 gives one for both bytes. That literal is
    // in two parts because the b would otherwise be read as another hex digit of the escape.
    const Case cases[] = {
        {"plain", {"one\ntwo\n"}, {"one", "two"}},
        {"split across reads", {"on", "e\ntw", "o\n"}, {"one", "two"}},
        {"empty line kept", {"one\n\ntwo\n"}, {"one", "", "two"}},
        {"CRLF and several CRs", {"one\r\ntwo\r\r\n"}, {"one", "two"}},
        {"last line without a feed", {"one\ntail"}, {"one", "tail"}},
        {"5000 bytes", {a5000 + "\n"}, {std::string(4096, 'a'), std::string(904, 'a')}},
        {"5000 bytes read in small pieces", {a5000.substr(0, 3000), a5000.substr(3000) + "\nx\n"},
         {std::string(4096, 'a'), std::string(904, 'a'), "x"}},
        // The feed right after a full line ends that line and no empty one follows.
        {"exactly the limit", {b4096 + "\nnext\n"}, {b4096, "next"}},
        {"invalid UTF-8", {"a\xff\xfe" "b\xe2\x82\n"}, {"a\ufffd\ufffdb\ufffd"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(false, c.reads), c.expected) << c.name;
}

TEST(ServerOutputLines, ErrorStreamLinesAreMarked) {
    // The mark goes on each line, including the last one that only finish brings out.
    EXPECT_EQ(split(true, {"warn\r\nlast"}), (Lines{"[stderr] warn", "[stderr] last"}));
}

TEST(ServerOutputLines, NothingLeftGivesNoLineAtTheEnd) {
    // The feed already ended the line, so finish must not add an empty one.
    EXPECT_EQ(split(false, {"one\n"}), (Lines{"one"}));
    // Without finish the partial line is held back, as more bytes could still follow.
    EXPECT_EQ(split(false, {"unfinished"}, false), Lines{});
}

}  // namespace
}  // namespace ruvo::server

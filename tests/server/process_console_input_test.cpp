// What the owner types into the console, as the server receives it.

#include <gtest/gtest.h>

#include "server/process/console_input.hpp"

namespace ruvo::server {
namespace {

TEST(ConsoleInput, TrimsOneSlashAndTellsStopApart) {
    struct Case {
        std::string typed;
        // A string is a command to send on as it stands; StopCommand is the separate result for
        // the stop word.
        std::variant<std::string, StopCommand> expected;
    };
    // White space is trimmed first, then one slash goes, and only then is the whole rest compared
    // with stop, ignoring case. So "  /StOp " becomes "StOp" and is a stop, while "/ stop" becomes
    // " stop", whose blank makes it an ordinary command.
    const Case cases[] = {
        {" /say hi ", std::string("say hi")},
        {"/ say hi", std::string(" say hi")},  // nothing is trimmed after the slash
        {"//say hi", std::string("/say hi")},
        {"\u3000list\u00a0", std::string("list")},  // Unicode white space
        {"stop", StopCommand{}},
        {"  /StOp ", StopCommand{}},
        {"stop now", std::string("stop now")},
        {"stops", std::string("stops")},
        {"/ stop", std::string(" stop")},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_console_input(c.typed);
        // The next line dereferences the result, so an error has to end the test here.
        ASSERT_TRUE(parsed) << c.typed << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.typed;
    }
}

TEST(ConsoleInput, RefusesEmptyLongAndControlCharacters) {
    // Two bytes a step reach 2048 exactly, after 1024 characters.
    const std::string multi_byte_2048 = [] {
        std::string text;
        while (text.size() < 2048) text += "\u00e9";  // two bytes each
        return text;
    }();
    ASSERT_EQ(multi_byte_2048.size(), 2048u);
    EXPECT_TRUE(parse_console_input(multi_byte_2048));
    // The typed text is 2049 long but accepted, because the slash is not counted; 2049 letters
    // without one are refused below.
    EXPECT_TRUE(parse_console_input("/" + std::string(2048, 'a')));

    // Three blanks and a lone slash are refused because nothing is left of them after trimming.
    // The control characters cover tab, line feed, DEL and U+0085, which takes two bytes in UTF-8.
    const std::string refused[] = {"", "   ", "/", std::string(2049, 'a'), "say\thi", "say\x7fhi", "say \u0085hi",
                                   "say\nhi"};
    for (const auto& text : refused) {
        const auto parsed = parse_console_input(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), console_input_invalid_text);
    }
}

}  // namespace
}  // namespace ruvo::server

#include "mods/basics/ruvoui_lines.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace ruvo::mods {
namespace {

struct LineCase {
    std::string_view line;
    bool routine;
};

class RoutineRuvoUiLine : public testing::TestWithParam<LineCase> {};

TEST_P(RoutineRuvoUiLine, IsToldApartFromTheGamesOwnLines) {
    EXPECT_EQ(is_routine_ruvoui_line(GetParam().line), GetParam().routine) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RoutineRuvoUiLine,
    testing::Values(LineCase{"[RuvoUI] Friends sync OK. Friends=3", true},
                    LineCase{"[12:00:01] [Render thread/INFO]: [RuvoUI] Friends sync OK. Friends=0", true},
                    LineCase{"[RuvoUI] Friends sync OK. Friends=3 (timeout before)", false},
                    LineCase{"[RuvoUI-IPC] GET http://127.0.0.1:17474/friends", true},
                    LineCase{"[RuvoUI-IPC]   GET http://127.0.0.1:17474/friends  ", true},
                    LineCase{"[RuvoUI-IPC] GET http://127.0.0.1:17474/chat", false},
                    LineCase{"[RuvoUI-IPC] friends OK friends=2", true},
                    // An IPC line is judged by its IPC text alone, even when a sync text follows.
                    LineCase{"[RuvoUI-IPC] ping [RuvoUI] Friends sync OK. Friends=1", false},
                    LineCase{"[RuvoUI-IPC] friends OK friends=2 ERROR", false},
                    LineCase{"[RuvoUI] Friends sync OK.", false},
                    LineCase{"Friends sync OK. Friends=3", false},
                    LineCase{"[RUVOUI] Friends sync OK. Friends=3", false},
                    // White space of any kind around the text; trouble words in any case, anywhere.
                    LineCase{"[RuvoUI-IPC]\u00a0friends OK friends=2\u3000", true},
                    LineCase{"[RuvoUI-IPC] GET http://127.0.0.1:17474/friends\u2003", true},
                    LineCase{"[RuvoUI] Friends sync OK. Friends=3 Access DeNiEd", false},
                    LineCase{"[main/WARN] [RuvoUI] Friends sync OK. Friends=3", false},
                    LineCase{"[RuvoUI] Friends sync OK. Friends=3 fail", true},
                    LineCase{"[RuvoUI] note [RuvoUI-IPC] friends OK friends=1", true},
                    LineCase{"", false}));

// The words are sifted sixteen places at a time: each must be found wherever it stands, before
// or after the marker and across the sifting's block edges, and its near misses must not count.
TEST(RoutineRuvoUiLine, TroubleWordsCountAtEveryOffsetAndNearMissesDoNot) {
    const std::string_view routine = "[RuvoUI] Friends sync OK. Friends=3";
    const std::string_view words[] = {"error", "WARN", "Fatal", "exCeption", "failed", "FAILURE", "timeout", "denied"};
    const std::string_view near_misses[] = {"err", "wa", "fata", "excep", "fai", "time", "deny", "erro"};
    for (std::size_t pad = 0; pad < 40; ++pad) {
        const std::string spaces(pad, ' ');
        for (const auto word : words) {
            const std::string after = std::string(routine) + " " + spaces + std::string(word);
            const std::string before = spaces + std::string(word) + " " + std::string(routine);
            EXPECT_FALSE(is_routine_ruvoui_line(after)) << after;
            EXPECT_FALSE(is_routine_ruvoui_line(before)) << before;
        }
        // The marker itself is found at any offset, past decoys that begin like it.
        const std::string marked = std::string(pad, 'x') + "[Ru [RuvoU " + std::string(routine);
        EXPECT_TRUE(is_routine_ruvoui_line(marked)) << marked;
        for (const auto miss : near_misses) {
            const std::string after = std::string(routine) + " " + spaces + std::string(miss) + ".";
            EXPECT_TRUE(is_routine_ruvoui_line(after)) << after;
        }
    }
}

}  // namespace
}  // namespace ruvo::mods

#pragma once
// Wildcard patterns over window labels and URL texts, compiled once and matched many times.
//
//   ?      any one character          *     any run, the empty one included
//   **     whole components with their separators; only as a component of its own
//   [ab]   one of a set, with ranges  [!ab] one character outside the set
// A literal "/" or "\" matches either separator. Matching covers the whole text, case-sensitively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::config {

class LabelPattern {
public:
    static Result<LabelPattern> compile(std::string_view text);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }
    bool is_recursive() const { return recursive_; }

    enum class TokenKind : std::uint8_t {
        Literal,
        Separator,
        AnyChar,
        AnyRun,
        RecursivePrefix,  // "**/" at the start: nothing, or a run that ends with a separator
        RecursiveMiddle,  // "/**/": one separator, or a run that begins and ends with one
        RecursiveSuffix,  // "/**" at the end: nothing, or a separator and any run
        RecursiveAll,     // "**" alone
        Set,
    };
    struct Range {
        char first;
        char last;
    };
    struct Token {
        TokenKind kind;
        char literal = 0;
        bool negated = false;
        std::vector<Range> ranges;
    };

private:
    bool match_from(std::size_t token, std::size_t pos, std::string_view text, std::vector<std::int8_t>& memo) const;

    std::string text_;
    std::vector<Token> tokens_;
    bool recursive_ = false;
    bool literal_only_ = true;  // no wildcard: matching is a plain comparison
};

}  // namespace ruvo::config

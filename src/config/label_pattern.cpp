/*
 * Compiles a glob pattern into tokens and matches whole texts against them. Compiler reads the
 * pattern once from left to right; a fault ends it with an error text that quotes the pattern.
 * Matching compares directly when the pattern has no wildcards, and otherwise tries the tokens
 * recursively with a memo of earlier answers. Both slashes count as the same separator, in
 * patterns and in texts, except inside a set, where characters stand for themselves.
 */
#include "config/label_pattern.hpp"

#include <fmt/format.h>

namespace ruvo::config {
namespace {

using Token = LabelPattern::Token;
using Kind = LabelPattern::TokenKind;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// State of one compilation: `pos` is the next unread character, and each step must move it
// forward, or run() would not end.
struct Compiler {
    std::string_view text;
    std::size_t pos = 0;
    std::vector<Token> tokens;

    Result<void> fail_here(std::string_view why) const {
        return fail(fmt::format("invalid pattern `{}`: {}", text, why));
    }

    Result<void> stars() {
        std::size_t count = 0;
        while (pos < text.size() && text[pos] == '*') ++pos, ++count;
        if (count >= 3) return fail_here("three or more \"*\" in a row");
        // A single star also crosses separators: "a*" matches "a/b".
        if (count == 1) {
            tokens.push_back({Kind::AnyRun});
            return {};
        }
        // Exactly two stars were read, so they begin two characters back.
        const auto start = pos - 2;
        const bool at_start = start == 0;
        const bool after_separator = !at_start && is_separator(text[start - 1]);
        const bool at_end = pos == text.size();
        const bool before_separator = !at_end && is_separator(text[pos]);
        if (!(at_start || after_separator) || !(at_end || before_separator)) {
            return fail_here("\"**\" must stand as a whole component");
        }
        if (at_start && at_end) {
            tokens.push_back({Kind::RecursiveAll});
        } else if (at_start) {
            tokens.push_back({Kind::RecursivePrefix});
            ++pos;  // the separator after "**" belongs to the token
        } else if (at_end) {
            tokens.back() = {Kind::RecursiveSuffix};  // the separator before "**" belongs to it
        } else {
            tokens.back() = {Kind::RecursiveMiddle};
            ++pos;
        }
        return {};
    }

    // Reads "[...]" into ranges, a lone character being a range from itself to itself. "[!a-c]"
    // gives one range, negated, which takes anything but a, b and c. There is no escape character,
    // so a literal star is written "[*]".
    Result<void> set() {
        Token token{Kind::Set};
        std::size_t i = pos + 1;
        if (i < text.size() && text[i] == '!') token.negated = true, ++i;
        const auto first = i;
        // A "]" directly after the opening or after "!" is a member, so "[]]" holds "]" while "[]"
        // counts as unclosed.
        while (i < text.size() && (text[i] != ']' || i == first)) {
            // A "-" just before the closing "]" is an ordinary member: "[a-]" holds "a" and "-".
            if (i + 2 < text.size() && text[i + 1] == '-' && text[i + 2] != ']') {
                token.ranges.push_back({text[i], text[i + 2]});
                i += 3;
            } else {
                token.ranges.push_back({text[i], text[i]});
                ++i;
            }
        }
        if (i >= text.size()) return fail_here("\"[\" without a closing \"]\"");
        pos = i + 1;
        tokens.push_back(std::move(token));
        return {};
    }

    Result<void> run() {
        while (pos < text.size()) {
            const char c = text[pos];
            Result<void> step;
            if (c == '*') step = stars();
            else if (c == '[') step = set();
            else {
                tokens.push_back(c == '?' ? Token{Kind::AnyChar}
                                 : is_separator(c) ? Token{Kind::Separator}
                                                   : Token{Kind::Literal, c});
                ++pos;
            }
            if (!step) return step;
        }
        return {};
    }
};

// A range whose ends are reversed, such as "z-a", holds nothing.
bool set_holds(const Token& token, char c) {
    bool inside = false;
    for (const auto& range : token.ranges) {
        if (c >= range.first && c <= range.last) inside = true;
    }
    return inside != token.negated;
}

// Characters a single-character token takes; nullopt for the run tokens.
std::optional<bool> single_match(const Token& token, char c) {
    switch (token.kind) {
        case Kind::Literal: return c == token.literal;
        case Kind::Separator: return is_separator(c);
        case Kind::AnyChar: return true;
        case Kind::Set: return set_holds(token, c);
        default: return std::nullopt;
    }
}

bool literal_equal(std::string_view pattern, std::string_view text) {
    if (pattern.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool both_separators = is_separator(pattern[i]) && is_separator(text[i]);
        if (pattern[i] != text[i] && !both_separators) return false;
    }
    return true;
}

}  // namespace

Result<LabelPattern> LabelPattern::compile(std::string_view text) {
    Compiler compiler{text};
    if (auto compiled = compiler.run(); !compiled) return std::unexpected(compiled.error());
    LabelPattern pattern;
    pattern.text_ = std::string(text);
    pattern.tokens_ = std::move(compiler.tokens);
    for (const auto& token : pattern.tokens_) {
        // The direct comparison in matches() relies on this: Literal and Separator tokens stand
        // for one pattern character each.
        if (token.kind != Kind::Literal && token.kind != Kind::Separator) pattern.literal_only_ = false;
        // Depends on the order in which TokenKind declares its values: a kind placed between these
        // two counts as recursive.
        if (token.kind >= Kind::RecursivePrefix && token.kind <= Kind::RecursiveAll) pattern.recursive_ = true;
    }
    return pattern;
}

bool LabelPattern::matches(std::string_view text) const {
    if (literal_only_) return literal_equal(text_, text);
    // Memo of (token, position): 0 unknown, 1 match, -1 no match; keeps matching polynomial.
    std::vector<std::int8_t> memo((tokens_.size() + 1) * (text.size() + 1), 0);
    return match_from(0, 0, text, memo);
}

bool LabelPattern::match_from(std::size_t token, std::size_t pos, std::string_view text,
                              std::vector<std::int8_t>& memo) const {
    if (token == tokens_.size()) return pos == text.size();
    // The reference stays valid through the recursion because the memo is never resized.
    auto& known = memo[token * (text.size() + 1) + pos];
    if (known != 0) return known > 0;
    const Token& current = tokens_[token];
    // Each step moves on by one token, so the recursion goes no deeper than the number of tokens
    // plus one.
    const auto rest_from = [&](std::size_t at) { return match_from(token + 1, at, text, memo); };
    bool result = false;
    // At the end of the text "\0" is passed merely to learn the token's kind; the position test
    // below then refuses the match, even for "?".
    if (const auto single = single_match(current, pos < text.size() ? text[pos] : '\0')) {
        result = pos < text.size() && *single && rest_from(pos + 1);
    } else if (current.kind == Kind::AnyRun || current.kind == Kind::RecursiveAll) {
        for (std::size_t end = pos; end <= text.size() && !result; ++end) result = rest_from(end);
    } else if (current.kind == Kind::RecursivePrefix) {
        result = rest_from(pos);
        for (std::size_t end = pos; end < text.size() && !result; ++end) {
            result = is_separator(text[end]) && rest_from(end + 1);
        }
    } else if (current.kind == Kind::RecursiveMiddle) {
        for (std::size_t end = pos; end < text.size() && !result; ++end) {
            result = is_separator(text[pos]) && is_separator(text[end]) && rest_from(end + 1);
        }
    } else {  // RecursiveSuffix
        result = rest_from(pos) || (pos < text.size() && is_separator(text[pos]) && rest_from(text.size()));
    }
    known = result ? 1 : -1;
    return result;
}

}  // namespace ruvo::config

/*
 * Makes library names and version texts comparable. A name is split into a trimmed coordinate, and
 * the identity key is built from that without the version. A version text is cut into number and
 * text tokens, and two token lists are walked side by side until a pair, or a token without a
 * partner, decides. The functions share no state.
 */
#include "launch/basics/version_order.hpp"

#include <charconv>

#include "core/text/split.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::launch {
namespace version_order_detail {

bool is_version_separator(char c) { return c == '+' || c == '-' || c == '.' || c == '_'; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

VersionToken finish_token(std::string_view run, bool digits) {
    if (digits) {
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), number);
        if (error == std::errc{} && end == run.data() + run.size()) return number;
        // from_chars reports a run above 18446744073709551615 as out of range, and its digits are
        // then kept as text.
        return std::string(run);
    }
    return core::to_lower_ascii(run);
}

// The side that has a token where the other has none: -1 when it is the lesser, +1 the
// greater, 0 when it decides nothing.
int lone_token_weight(const VersionToken& token) {
    if (std::holds_alternative<std::string>(token)) return -1;
    return std::get<std::uint64_t>(token) != 0 ? 1 : 0;
}

std::strong_ordering compare_tokens(const VersionToken& a, const VersionToken& b) {
    if (a.index() != b.index()) {
        // For 1.0.1 against 1.0-rc1 the third pair is the number 1 against "rc", so the first
        // version is greater.
        return std::holds_alternative<std::uint64_t>(a) ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (const auto* number = std::get_if<std::uint64_t>(&a)) return *number <=> std::get<std::uint64_t>(b);
    return std::get<std::string>(a).compare(std::get<std::string>(b)) <=> 0;
}

}  // namespace version_order_detail

std::optional<MavenCoordinate> parse_maven_coordinate(std::string_view name) {
    const auto parts = core::split_text(name, ':');
    if (parts.size() < 3) return std::nullopt;
    MavenCoordinate coordinate{std::string(core::trim_white_space(parts[0])),
                               std::string(core::trim_white_space(parts[1])),
                               std::string(core::trim_white_space(parts[2])), std::nullopt};
    if (coordinate.group.empty() || coordinate.artifact.empty() || coordinate.version.empty()) return std::nullopt;
    if (parts.size() > 3) {
        const std::string_view classifier = core::trim_white_space(parts[3]);
        if (!classifier.empty()) coordinate.classifier = std::string(classifier);
    }
    return coordinate;
}

std::string library_identity_key(const MavenCoordinate& coordinate) {
    std::string key = coordinate.group + ":" + coordinate.artifact;
    if (coordinate.classifier) key += ":" + *coordinate.classifier;
    return key;
}

std::string library_identity_key(std::string_view name) {
    const auto coordinate = parse_maven_coordinate(name);
    return coordinate ? library_identity_key(*coordinate) : std::string(name);
}

std::vector<VersionToken> tokenize_version(std::string_view text) {
    using namespace version_order_detail;
    std::vector<VersionToken> tokens;
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        // An empty run, as between the dots of "1..2", gives no token. The first character tells
        // the kind of the whole run, because the loop below cuts wherever digits and other
        // characters meet.
        if (end > start) tokens.push_back(finish_token(text.substr(start, end - start), is_ascii_digit(text[start])));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_version_separator(text[i])) {
            flush(i);
            start = i + 1;
        } else if (i > start && is_ascii_digit(text[i]) != is_ascii_digit(text[i - 1])) {
            // In "rc2" the change at index 2 ends "rc" and starts "2"; the test i > start keeps a
            // separator from being compared as the previous character.
            flush(i);
            start = i;
        }
    }
    flush(text.size());
    return tokens;
}

std::strong_ordering compare_version_strings(std::string_view a, std::string_view b) {
    using namespace version_order_detail;
    if (a == b) return std::strong_ordering::equal;
    const auto left = tokenize_version(a);
    const auto right = tokenize_version(b);
    // Texts without a token, such as "+" and "-", would tie in the loop below, so their bytes
    // decide.
    if (left.empty() && right.empty()) return a.compare(b) <=> 0;
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        if (i < left.size() && i < right.size()) {
            if (const auto order = compare_tokens(left[i], right[i]); order != 0) return order;
        } else if (i < left.size()) {
            if (const int weight = lone_token_weight(left[i]); weight != 0) return weight <=> 0;
        } else if (const int weight = lone_token_weight(right[i]); weight != 0) {
            // The weight speaks for the right side, so the operands are swapped: 1.0 against
            // 1.0-beta gives 0 <=> -1, which is greater.
            return 0 <=> weight;
        }
    }
    return std::strong_ordering::equal;
}

}  // namespace ruvo::launch

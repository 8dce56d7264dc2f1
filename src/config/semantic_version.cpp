/*
 * Parses version text into its parts, writes it back and orders two versions. Parsing works from
 * the outside in: parse_parts cuts off the build metadata, then the pre-release, checks the
 * identifiers of each, and reads what is left as three numbers. The first fault ends the parse,
 * and parse_semantic_version wraps that reason together with the whole input. Comparison works on
 * the stored fields and reaches the pre-release once the three numbers tie.
 */
#include "config/semantic_version.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "core/semver_identifiers.hpp"
#include "core/text/split.hpp"

namespace ruvo::config {
namespace {

// An empty text does not count as digits, so a caller that gets true may read the first character.
bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Refuses rather than normalizes: "0" passes, but "01" and "+1" fail, so a number has one accepted
// spelling. `what` names the part in the message.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
    if (!is_digits(part)) return fail(fmt::format("the {} version is not a number", what));
    if (part.size() > 1 && part[0] == '0') {
        return fail(fmt::format("the {} version has a leading zero", what));
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The text is all digits by now, so from_chars can fail on size alone: 18446744073709551615 is
    // the largest value that passes.
    if (error != std::errc{} || end != part.data() + part.size()) {
        return fail(fmt::format("the {} version does not fit in 64 bits", what));
    }
    return value;
}

// Identifiers of a pre-release (numeric ones without leading zeros) or of build metadata.
Result<void> check_identifiers(std::string_view text, bool pre_release) {
    const std::string_view what = pre_release ? "pre-release" : "build metadata";
    for (const auto part : core::split_text(text, '.')) {
        if (part.empty()) return fail(fmt::format("the {} has an empty identifier", what));
        if (!std::ranges::all_of(part, is_identifier_char)) {
            return fail(fmt::format("the {} holds a character outside [0-9A-Za-z-]", what));
        }
        // A letter lifts the rule on zeros: "0" and "0a" pass while "01" fails. In build metadata
        // "01" passes too.
        if (pre_release && is_digits(part) && part.size() > 1 && part[0] == '0') {
            return fail("a numeric pre-release identifier has a leading zero");
        }
    }
    return {};
}

Result<SemanticVersion> parse_parts(std::string_view text) {
    SemanticVersion version;
    auto core = text;
    // The plus sign is handled first because build metadata may hold hyphens: "1.0.0+a-b" has the
    // metadata "a-b" and no pre-release. Looking for "-" first would split inside it.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build_metadata = core.substr(plus + 1);
        core = core.substr(0, plus);
        if (auto checked = check_identifiers(version.build_metadata, false); !checked) {
            return std::unexpected(checked.error());
        }
    }
    // The first hyphen splits, so later ones stay in the pre-release: "1.0.0-a-b" gives "a-b".
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = core.substr(dash + 1);
        core = core.substr(0, dash);
        if (auto checked = check_identifiers(version.pre_release, true); !checked) {
            return std::unexpected(checked.error());
        }
    }
    const auto numbers = core::split_text(core, '.');
    if (numbers.size() != 3) return fail("expected three numbers separated by \".\"");
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    const std::string_view names[] = {"major", "minor", "patch"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = parse_number(numbers[i], names[i]);
        if (!number) return std::unexpected(number.error());
        *fields[i] = *number;
    }
    return version;
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
    // False orders below true, so the empty side compares as greater: 1.0.0 ranks above 1.0.0-rc,
    // and two empty texts are equal.
    if (a.empty() || b.empty()) return a.empty() <=> b.empty();  // none ranks higher
    const auto left = core::split_text(a, '.');
    const auto right = core::split_text(b, '.');
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        if (const auto order = core::compare_semver_identifiers(left[i], right[i]); order != 0) return order;
    }
    // The shared identifiers all tie, so the longer list ranks higher: "alpha" comes before
    // "alpha.1".
    return left.size() <=> right.size();
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    auto version = parse_parts(text);
    if (!version) return fail(fmt::format("`{}` is not a semantic version: {}", text, version.error()));
    return version;
}

std::string to_text(const SemanticVersion& version) {
    auto text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    if (!version.pre_release.empty()) text += "-" + version.pre_release;
    if (!version.build_metadata.empty()) text += "+" + version.build_metadata;
    return text;
}

// An equal result does not mean equal fields: 1.0.0+a and 1.0.0+b tie.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (const auto order = a.major <=> b.major; order != 0) return order;
    if (const auto order = a.minor <=> b.minor; order != 0) return order;
    if (const auto order = a.patch <=> b.patch; order != 0) return order;
    return compare_pre_release(a.pre_release, b.pre_release);
}

}  // namespace ruvo::config

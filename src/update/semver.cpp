/*
 * Parses strict semantic versions and orders them by precedence. The parser cuts the text from the
 * right, build metadata first, then the pre-release, until the three numbers are left. The helpers
 * return a short reason, which parse_semver wraps in a message quoting the whole text.
 */
#include "update/semver.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/semver_identifiers.hpp"
#include "core/text/split.hpp"

namespace ruvo::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for empty text as well, so callers rule that out first.
bool all_digits(std::string_view text) { return std::ranges::all_of(text, is_digit); }

// A numeric identifier: digits only, no leading zero unless it is "0", and within 64 bits.
Result<std::uint64_t> parse_number(std::string_view part) {
    if (part.empty() || !all_digits(part)) return fail("a version number must be digits");
    if (part.size() > 1 && part[0] == '0') return fail("a number must not start with 0");
    std::uint64_t value = 0;
    // from_chars reports a value beyond 64 bits as an error instead of wrapping:
    // 18446744073709551615 passes, 18446744073709551616 does not.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return fail("a number is too large");
    return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool numbers_checked) {
    std::vector<std::string> out;
    for (const auto part : core::split_text(text, '.')) {
        if (part.empty()) return fail("an identifier is empty");
        if (!std::ranges::all_of(part, is_identifier_char)) return fail("an identifier holds a character other than [0-9A-Za-z-]");
        // Pre-release numbers are compared by value, so "01" is refused there, while build
        // metadata may hold it. "01a" passes in both, being no number.
        if (numbers_checked && all_digits(part) && part.size() > 1 && part[0] == '0') {
            return fail("a number must not start with 0");
        }
        out.emplace_back(part);
    }
    return out;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    auto invalid = [&](std::string_view why) {
        return fail(fmt::format("\"{}\" is not a semantic version: {}.", text, why));
    };
    std::string_view rest = text;
    SemVer version;
    // The build goes first because it may itself hold a "-": "1.2.3+a-b" has the build "a-b" and
    // no pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(rest.substr(plus + 1), false);
        if (!build) return invalid(build.error());
        version.build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
    }
    // The first "-" divides, so later ones belong to the identifiers: "1.0.0-a-b" has the single
    // identifier "a-b".
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(rest.substr(dash + 1), true);
        if (!pre) return invalid(pre.error());
        version.pre_release = std::move(*pre);
        rest = rest.substr(0, dash);
    }
    const auto core = core::split_text(rest, '.');
    if (core.size() != 3) return invalid("it needs three numbers, as in 1.2.3");
    std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = parse_number(core[i]);
        if (!number) return invalid(number.error());
        *numbers[i] = *number;
    }
    return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    // false orders below true, so the side with identifiers is the lower one: 1.0.0-rc.1 against
    // 1.0.0 compares false with true and gives less. Two plain releases come out equal.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = core::compare_semver_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) return order;
    }
    // The shared identifiers are all equal here, so the longer list wins: 1.0.0-rc.1 is above
    // 1.0.0-rc, by 2 against 1.
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace ruvo::update

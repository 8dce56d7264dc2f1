/*
 * Classifies each pre-release identifier as all digits or a word, then compares digit strings
 * without converting them, so no length can overflow; an empty identifier counts as a word.
 */
#include "core/semver_identifiers.hpp"

#include <algorithm>

namespace ruvo::core {

namespace {

bool is_number(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::strong_ordering compare_semver_identifiers(std::string_view a, std::string_view b) {
    const bool a_number = is_number(a);
    const bool b_number = is_number(b);
    if (a_number && b_number) {
        // Without leading zeros, the longer number is the larger one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        // At equal length, text order is numeric order: "12" sorts below "15".
        return a.compare(b) <=> 0;
    }
    if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace ruvo::core

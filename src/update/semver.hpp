#pragma once
// Semantic versions (SemVer 2.0.0): which release is newer.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::update {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // the dot-separated identifiers after "-"
    std::string build;                     // after "+"; no part of precedence
};

// The strict form "1.2.3", "1.2.3-rc.1", "1.2.3+build.5": no leading "v", no leading zeros in
// numbers, no empty identifiers.
Result<SemVer> parse_semver(std::string_view text);

// Precedence: the numbers, then a pre-release below the release itself, then the identifiers
// one by one (numbers by value and below words, words in ASCII order, more identifiers above
// fewer). Build metadata is ignored, so two versions may be equivalent without being equal.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace ruvo::update

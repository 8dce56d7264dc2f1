#pragma once
// Versions in Semantic Versioning 2.0.0 form: the product's own and those of releases.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::config {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;     // dot-separated identifiers, empty when none
    std::string build_metadata;  // dot-separated identifiers, empty when none
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; anything else fails with a text naming the fault.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// "0.19.3", with "-pre" and "+build" appended when they are not empty.
std::string to_text(const SemanticVersion& version);

// Precedence: major, minor, patch, then pre-release (a version without one ranks higher);
// build metadata takes no part.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace ruvo::config

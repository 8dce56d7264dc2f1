#pragma once
// The order of semantic-version pre-release identifiers, shared by the product's own version
// and the versions a release channel offers.

#include <compare>
#include <string_view>

namespace ruvo::core {

// Two identifiers of well-formed versions (numbers without leading zeros): numbers by value and
// below words, words in ASCII order.
std::strong_ordering compare_semver_identifiers(std::string_view a, std::string_view b);

}  // namespace ruvo::core

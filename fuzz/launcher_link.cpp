// The launcher-link test against the rule it states: one of the schemes, in any letter case of
// ASCII, then "://".

#include <algorithm>

#include "core/launcher_links.hpp"
#include "fuzz_support.hpp"

namespace {

// Only the text's letters are folded, so the prefix must already be in lower case: 'R' in the text
// becomes 'r' and matches 'r', while an 'R' in the prefix would match nothing.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view lower_prefix) {
    // std::equal takes its length from the prefix, so a shorter text would be read past its end.
    if (text.size() < lower_prefix.size()) return false;
    return std::equal(lower_prefix.begin(), lower_prefix.end(), text.begin(), [](char want, char got) {
        const char lowered = (got >= 'A' && got <= 'Z') ? static_cast<char>(got - 'A' + 'a') : got;
        return lowered == want;
    });
}

bool expected_link(std::string_view argument) {
    return std::ranges::any_of(ruvo::core::launcher_link_schemes, [&](std::string_view scheme) {
        // The prefix test runs first because substr throws when the scheme is longer than the
        // argument.
        return starts_with_ignoring_ascii_case(argument, scheme) && argument.substr(scheme.size()).starts_with("://");
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto argument = ruvo::fuzz::as_text(data, size);
    ruvo::fuzz::require(ruvo::core::is_ruvo_deep_link(argument) == expected_link(argument), "launcher link rule",
                        argument);
    return 0;
}

/*
 * Two stateless character checks, one for window labels and one for addresses.
 */
#include "shell/window_options.hpp"

#include <algorithm>

namespace ruvo::shell {

bool is_valid_window_label(std::string_view label) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    };
    // all_of is true for an empty range, hence the separate test.
    return !label.empty() && std::ranges::all_of(label, allowed);
}

bool is_external_url(std::string_view url) {
    const auto starts = [&](std::string_view prefix) {
        return url.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), url.begin(),
                          [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); });
    };
    return starts("http://") || starts("https://");
}

}  // namespace ruvo::shell

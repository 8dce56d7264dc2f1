/*
 * Accepts an argument when one of the schemes stands at its start and "://" follows directly;
 * anything shorter than both together, 11 bytes for "vosmarel", fails before a comparison.
 */
#include "core/launcher_links.hpp"

#include <algorithm>

#include "core/http/headers.hpp"

namespace ruvo::core {

bool is_ruvo_deep_link(std::string_view argument) {
    constexpr std::string_view separator = "://";
    return std::ranges::any_of(launcher_link_schemes, [&](std::string_view scheme) {
        return argument.size() >= scheme.size() + separator.size() &&
               http::iequals(argument.substr(0, scheme.size()), scheme) &&
               argument.substr(scheme.size(), separator.size()) == separator;
    });
}

}  // namespace ruvo::core

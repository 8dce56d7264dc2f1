#include "core/launcher_links.hpp"

#include <algorithm>

#include "core/http/headers.hpp"

namespace ruvo::core {

bool is_ruvo_deep_link(std::string_view argument) {
    return std::ranges::any_of(launcher_link_prefixes, [&](std::string_view prefix) {
        return argument.size() >= prefix.size() && http::iequals(argument.substr(0, prefix.size()), prefix);
    });
}

}  // namespace ruvo::core

/*
 * Cuts an address before its query or fragment, if any.
 */
#include "shell/detail/url_text.hpp"

namespace ruvo::shell::detail {

std::string_view without_query(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

}  // namespace ruvo::shell::detail

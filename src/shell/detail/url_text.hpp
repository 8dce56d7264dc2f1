#pragma once
// Percent-coding of the pieces of the shell's own addresses.

#include <string>
#include <string_view>

namespace ruvo::shell::detail {

// "%" and two hex digits become that byte; a "%" without them stays as it is.
std::string percent_decode(std::string_view text);
// Everything but unreserved characters (and "/" when keep_slash) as %XX.
std::string percent_encode(std::string_view text, bool keep_slash = false);
// The path of an address: up to the first "?" or "#".
std::string_view without_query(std::string_view target);

}  // namespace ruvo::shell::detail

#pragma once
// Percent-coding of URL pieces.

#include <string>
#include <string_view>

namespace ruvo::core {

// "%" and two hex digits become that byte; a "%" without them stays as it is.
std::string percent_decode(std::string_view text);
// Everything but unreserved characters (and "/" when keep_slash) as %XX.
std::string percent_encode(std::string_view text, bool keep_slash = false);
// One name or value of an application/x-www-form-urlencoded query: letters, digits and "*-._"
// stay, a space becomes "+", every other byte %XX.
std::string form_encode(std::string_view text);

}  // namespace ruvo::core

#pragma once
// Keeps the player's access token out of the lines the launcher shows and offers for copying:
// a JVM crash log, for one, records the whole command line.

#include <string>
#include <string_view>

namespace ruvo::launch {

inline constexpr std::string_view redacted_text = "<redacted>";

// Every occurrence of `access_token`, and the value after every "--accessToken" (separated by
// white space or "="), reads "<redacted>". A token shorter than 8 bytes is no secret worth
// cutting out of every line ("0" for an offline player); the argument rule still covers it.
std::string redact_access_token(std::string line, std::string_view access_token);

}  // namespace ruvo::launch

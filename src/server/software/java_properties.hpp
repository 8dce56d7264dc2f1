#pragma once
// Reading a properties file the way the server's Java runtime reads it (eula.txt,
// server.properties), so a check here agrees with what the server will do.

#include <map>
#include <string>
#include <string_view>

namespace ruvo::server::software {

// Comments ("#", "!"), the key terminators "=", ":" and white space, line continuations and the
// escapes, "\uXXXX" written out as UTF-8. A repeated key keeps its last value.
std::map<std::string, std::string> parse_java_properties(std::string_view text);

}  // namespace ruvo::server::software

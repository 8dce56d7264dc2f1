#pragma once
// Maven coordinates as paths in a repository's folder layout.

#include <optional>
#include <string>
#include <string_view>

namespace ruvo::loaders {

// "group:artifact:version[:classifier][@extension]" as its path under a repository root:
// "g/r/o/u/p/artifact/version/artifact-version[-classifier].extension" ("jar" by default),
// "/" separated. Nothing when a piece is missing or empty, or when a part of the path would
// not be a safe file name (so the path can never leave the folder it is joined under).
std::optional<std::string> maven_path(std::string_view coordinate);

}  // namespace ruvo::loaders

#pragma once
// Entry names from outside turned into relative paths that stay inside a target folder.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::core::zip {

// The components of `name` as a path below a folder: "/" and "\" both separate, empty and "."
// components are dropped. Refused: a leading separator (an absolute or UNC path), a drive prefix
// such as "C:", any ".." component, a NUL character, and a name with no component left.
Result<std::vector<std::string>> safe_entry_path(std::string_view name);

}  // namespace ruvo::core::zip

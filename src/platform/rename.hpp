#pragma once
// Renames that must never replace what already stands at the new name.

#include <filesystem>

#include "core/result.hpp"

namespace ruvo::platform {

// Renames `from` to `to` in one step and fails with EEXIST's text when anything (a file, a
// folder, a dangling link) is at `to`; two racing callers cannot both win.
Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ruvo::platform

#pragma once
// Paths from outside joined under a folder the launcher owns, and questions about where an
// existing path really lies and whether anything stands at one.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core {

// Joins a relative path from outside under `base`, split by the Windows rules on every system:
// "\" and "/" both separate, a drive ("C:") or a "//" start is a prefix, a leading separator a
// root. Nothing when it holds a prefix, a root or ".." anywhere, when a name fails
// validate_file_name, or when no name is left after dropping lone "." components.
// Never touches the file system.
std::optional<std::filesystem::path> join_safe_relative_path(const std::filesystem::path& base,
                                                             std::string_view relative);

// Whether `path` lies inside `root` (or is it) once both are resolved on disk, every link
// followed. A missing or unresolvable path is not within, and neither is a relative one: it
// would be resolved against the launcher's working folder.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& root);

inline constexpr std::string_view relative_path_refused_text = "Please choose an absolute path.";

// For a path the page chose (a file to export to or import from): only an absolute one is
// taken, so that nothing is read or written in the launcher's working folder. Fails with
// relative_path_refused_text.
Result<void> require_absolute_path(std::string_view path);

// Whether the path itself is a link (on this system the only kind of reparse point). The link
// is not followed; a missing path gives the system's error text.
Result<bool> is_reparse_point(const std::filesystem::path& path);

// Whether something stands at `path`, a link counting as itself (never followed). A place that
// cannot be looked at counts as empty here, and as taken in place_may_be_taken.
bool something_at(const std::filesystem::path& path);
// False only when nothing is known to stand at `path`: for choosing a free name, where a place
// that cannot be looked at must not be taken for free.
bool place_may_be_taken(const std::filesystem::path& path);

}  // namespace ruvo::core

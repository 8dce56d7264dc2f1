#pragma once
// Whole-file writes that a reader, a crash or a power loss sees as the old content or the new
// content, never a partial file.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core {

inline constexpr mode_t file_mode_default = 0644;  // the umask still applies
inline constexpr mode_t file_mode_secret = 0600;   // tokens and keys: the owner alone

// Writes `bytes` to a temporary file beside `target`, flushes it, renames it over the target and
// flushes the folder. Missing parent folders are created. On failure the target keeps its old
// content, the temporary file is removed and the system's error text is given;
// a target without a parent (a root) fails with "File has no parent folder.". Before writing,
// the target's temporaries left by killed writers are removed (core/dead_temporaries.hpp).
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                               mode_t mode = file_mode_default);

// How write_file_through opens its temporary file.
enum class TempFileOpen {
    // A killed write's leftover under the name is truncated and reused.
    reuse_leftover,
    // The name must be new: a file already there fails the write and is left as it is.
    exclusive,
};

// As write_file_atomic, through the temporary file `temp_name` beside the target (a name the
// file's other writers know, such as "options.txt.tmp-cloud", or a fresh random one with
// TempFileOpen::exclusive). Callers keep two writes of one shared name apart themselves.
Result<void> write_file_through(const std::filesystem::path& target, std::string_view temp_name,
                                std::string_view bytes, mode_t mode = file_mode_default,
                                TempFileOpen open = TempFileOpen::reuse_leftover);

// ".{name}.tmp-{pid}-{counter}" for a target file name, with the name part shortened at a
// character boundary where the whole would pass the system's 255-byte limit. A name that is
// empty or not valid UTF-8 becomes "file".
std::string atomic_temp_name(std::string_view target_name, std::uint64_t pid, std::uint64_t counter);

}  // namespace ruvo::core

#pragma once
// Checks for one file or folder name that comes from outside the core (command arguments,
// manifests, archives), so that it can neither leave its folder nor name something Windows
// treats specially. Lengths are UTF-8 bytes; a name that is not valid UTF-8 is refused.

#include <cstddef>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core {

// The longest name, in bytes, that the file systems the launcher runs on take.
inline constexpr std::size_t max_file_name_bytes = 255;

// 1 to 255 bytes, not "." or "..", none of NUL " * / : < > ? \ |, no control character
// (U+0001-U+001F, U+007F-U+009F), not ending in a space or a full stop.
// Fails with "Unsafe file name: {name}".
Result<void> validate_file_name(std::string_view name);
bool is_safe_file_name(std::string_view name);

// The stricter rule inside the local server's folder: 1 to 180 bytes, no leading full stop, no
// Windows device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9) before the first full stop, and the
// rules above. Fails with "Invalid server file or folder name.".
Result<void> validate_server_file_name(std::string_view name);
// validate_server_file_name for each "/"-separated name of a relative path.
Result<void> validate_server_path_names(std::string_view relative);

}  // namespace ruvo::core

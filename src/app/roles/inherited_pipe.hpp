#pragma once
// Pipes that a launcher process hands to the next one by descriptor number, named in an
// environment variable.

#include <optional>

namespace ruvo::app {

// The read end named by `variable`, made close-on-exec so that no child inherits it. The
// variable is removed whatever it held; a value that names no pipe gives none.
std::optional<int> take_inherited_pipe(const char* variable);

}  // namespace ruvo::app

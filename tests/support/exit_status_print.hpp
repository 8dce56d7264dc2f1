#pragma once
// Lets GoogleTest show an ExitStatus as its text in failure messages.

#include <ostream>

#include "platform/exit_status.hpp"

namespace ruvo::platform {

inline void PrintTo(const ExitStatus& status, std::ostream* out) { *out << status.text(); }

}  // namespace ruvo::platform

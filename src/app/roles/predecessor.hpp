#pragma once
// A launcher started after an update must not run beside the launcher it replaces, which is
// still on its way out (see update/relaunch.hpp).

#include <chrono>

namespace ruvo::app {

// Waits until the launcher named by RUVO_PREDECESSOR_PIPE has ended, or `limit` has passed;
// returns at once without the variable. Removes the variable.
void await_predecessor(std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace ruvo::app

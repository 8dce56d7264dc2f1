#pragma once
// The environment variables by which the launcher's processes find each other. The crash
// supervisor starts the application with the first two set; the application unsets the pipe
// variable at start. A launcher that starts a fresh launcher after an update removes both, so
// that the fresh one supervises again, and names the third.

#include <string_view>

namespace ruvo::core {

// Present (with any value, an empty one included): this process is the application.
inline constexpr const char* crash_supervisor_variable = "RUVO_CRASH_SUPERVISOR";

// The number of the descriptor on which the application sees its supervisor alive: the read
// end of a pipe whose only write end the supervisor holds.
inline constexpr const char* supervisor_pipe_variable = "RUVO_SUPERVISOR_PIPE";

// The number of the descriptor on which a fresh launcher sees the launcher it replaces: the read
// end of a pipe whose only write end the old launcher holds until it ends. The fresh supervisor
// starts its application only then, so that the two never run at once.
inline constexpr const char* predecessor_pipe_variable = "RUVO_PREDECESSOR_PIPE";

}  // namespace ruvo::core

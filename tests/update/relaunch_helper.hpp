#pragma once
// A fresh launcher for the relaunch tests: this test executable started in the helper mode
// "report:FILE" writes to FILE what it found at its start, one "key=value" line each:
//
//   executable  own_executable()
//   leader      1 when it leads a session of its own
//   waiting     1 when RUVO_PREDECESSOR_PIPE names a pipe that has not ended
//   roles       the role variables it sees, space-separated
//   args        own_arguments(), each followed by NUL (the last line)

#include <string_view>

namespace ruvo::test {

inline constexpr const char* helper_variable = "RUVO_TEST_HELPER";

int run_relaunch_helper(std::string_view mode);

}  // namespace ruvo::test

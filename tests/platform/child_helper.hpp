#pragma once
// Real child processes for the process tests: this test executable started again in a helper
// mode named by RUVO_TEST_HELPER ("mode" or "mode:argument").
//
//   exit:N            exits with N
//   sleep:MS          sleeps, then exits with 0
//   hang              writes "hanging\n" to stdout, then sleeps until killed
//   args              writes each argument after argv[0], each followed by a NUL byte
//   env               writes each environment entry, each followed by a NUL byte
//   cwd               writes the working folder
//   spew:N            writes N bytes to stdout and N to stderr, in turns of 64 KiB
//   cat               copies stdin to stdout
//   lines             writes a few lines to stdout and stderr, the last one unterminated
//   raise:SIG         dies of signal SIG (a number)
//   fd-open:FD        exits with 0 when descriptor FD is open, else 1
//   clean-signals     exits with 0 when no signal is blocked or ignored, else 1
//   job               writes "{process group} {session}"
//   grandchildren     starts "sleep" children in the job and breaking away, writes
//                     "{in-job pid} {breakaway pid}\n", then sleeps until killed

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace ruvo::test {

inline constexpr const char* helper_variable = "RUVO_TEST_HELPER";

int run_helper(std::string_view mode, int argc, char** argv);

// A command that starts this executable in `mode`, with `args` after argv[0].
platform::Command helper_command(const std::string& mode, std::vector<std::string> args = {});

// The byte at `index` of what "spew" writes to stdout (`err` false) or stderr.
char spew_byte(std::size_t index, bool err);

}  // namespace ruvo::test

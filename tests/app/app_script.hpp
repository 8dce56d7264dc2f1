#pragma once
// The supervised application of the supervisor tests: this test executable, started by a
// supervisor that itself runs as a helper (RUVO_TEST_HELPER), sees RUVO_CRASH_SUPERVISOR and
// plays the application by a script. The folder named by RUVO_TEST_APP_SCRIPT holds
//
//   script        one line per start: the first start takes the first line, and so on
//   starts        one line per start, written by the application: "{pid} {monotonic ms}"
//
// A line is a comma-separated list of actions, done in order:
//
//   exit:N         exits with N
//   raise:SIG      dies of signal SIG (a number)
//   sleep:MS       sleeps
//   hang           sleeps until a signal ends it
//   watch          watches the supervisor as the application does (supervisor_watch.hpp)
//   grandchildren  starts `sleep` in the job, breaking away and leading a job of its own (as an
//                  installer does); writes "{in-job} {breakaway} {own-job}" to the file
//                  grandchildren
//   args           writes each argument after argv[0] to the file args, each followed by NUL
//   ready          writes the file ready, so the test knows the actions before it are done
//
// The helper modes of the supervisor side:
//
//   supervise:WINDOW_MS:PAUSE_MS   supervise_self() with its own arguments and these options
//   supervise-missing              supervise() of a program that does not exist

#include <string_view>

namespace ruvo::test {

inline constexpr const char* helper_variable = "RUVO_TEST_HELPER";
inline constexpr const char* app_script_variable = "RUVO_TEST_APP_SCRIPT";

int run_app_script(int argc, char** argv);
int run_supervisor_helper(std::string_view mode, int argc, char** argv);

}  // namespace ruvo::test

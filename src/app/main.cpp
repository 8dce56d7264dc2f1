#include <cstdio>
#include <cstdlib>

#include "app/roles/entry.hpp"
#include "app/startup/run.hpp"
#include "core/http/endpoints.hpp"

namespace {

int run_launcher(int argc, char** argv) { return ruvo::app::run({.argv = std::vector<std::string>(argv, argv + argc)}); }

}  // namespace

int main(int argc, char** argv) {
    // Each log line reaches a pipe or file as it is printed, not when a buffer fills: a launcher
    // that is killed keeps what it said.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The ffmpeg tools' variable, set before any thread can read the environment.
    ::setenv("KEEP_ONLY_FFMPEG", "1", 1);
    // A test that names loopback fakes must never reach the real services instead: a record that
    // cannot be read ends the launcher here, before the supervisor, a window or a server starts.
    ruvo::core::http::require_endpoints_from_environment();
    return ruvo::app::main_entry(argc, argv, run_launcher);
}

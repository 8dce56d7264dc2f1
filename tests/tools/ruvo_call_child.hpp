#pragma once
// ruvo-call as the tools tests run it: a child process in a home of the test's own.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ruvo::tools::call_child {

struct RuvoCallOutcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs ruvo-call with `args`, APPDATA, LOCALAPPDATA, USERPROFILE and HOME all at `home`, `extra`
// added to its environment and no standard input, in `working_folder` when given (else this
// process's). A child that cannot be run fails the test.
RuvoCallOutcome run_ruvo_call(const std::filesystem::path& home, std::vector<std::string> args,
                              const std::vector<std::pair<std::string, std::string>>& extra = {},
                              const std::filesystem::path& working_folder = {});

}  // namespace ruvo::tools::call_child

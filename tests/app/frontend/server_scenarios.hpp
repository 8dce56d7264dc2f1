#pragma once
// What the Server screen's page tests share: whether this build has the rows a scenario calls,
// and one run of a scenario in frontend/e2e against the running launcher.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test::server_scenarios {

// The first of `names` without a body in this build; empty when all have one.
inline std::string missing_row(std::initializer_list<std::string_view> names) {
    for (const auto name : names) {
        if (!commands::has_bound_body(name)) return std::string(name);
    }
    return {};
}

// Runs `node e2e/<script> <address> <shots> <arguments…>`; the scenario's output when it failed,
// else nothing.
inline std::string run_scenario(RunningLauncher& launcher, std::string_view script,
                                const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv{"node", (std::filesystem::path(RUVO_FRONTEND_DIR) / "e2e" / script).string(),
                                  launcher.address(), (std::filesystem::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto run = run_tool(argv, RUVO_FRONTEND_DIR);
    return run.exit_code == 0 ? std::string() : run.output;
}

}  // namespace ruvo::test::server_scenarios

#pragma once
// Desktop tests run their window half as a disabled test of the same executable inside a fresh
// Xvfb display, with the settings WebKitGTK needs there.

#include <filesystem>
#include <string>

#include "support/zip_fixtures.hpp"

namespace ruvo::test {

// Runs this test executable's disabled tests matching `gtest_filter` (e.g.
// "DISABLED_DesktopChild.*") under xvfb-run, limited to 170 s.
ToolRun run_disabled_tests_in_virtual_display(const std::string& gtest_filter);

// The test passed when its run printed the one-test pass line.
bool passed_one_test(const ToolRun& run);

}  // namespace ruvo::test

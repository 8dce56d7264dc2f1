/*
 * Starts the running test binary again inside a virtual X display and judges the run by its
 * printed output.
 */
#include "support/virtual_display.hpp"

namespace ruvo::test {

ToolRun run_disabled_tests_in_virtual_display(const std::string& gtest_filter) {
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    return run_tool({"env", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1", "LIBGL_ALWAYS_SOFTWARE=1",
                     "WEBKIT_DISABLE_COMPOSITING_MODE=1", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "timeout", "170",
                     "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", self, "--gtest_also_run_disabled_tests",
                     "--gtest_filter=" + gtest_filter});
}

// Neither "0 tests" nor "10 tests" matches, so a filter that selects nothing does not count as
// passed.
bool passed_one_test(const ToolRun& run) { return run.output.find("[  PASSED  ] 1 test") != std::string::npos; }

}  // namespace ruvo::test

// The app tests' own entry: started by a test, the executable is a supervisor or its
// application instead (see app_script.hpp).

#include <cstdlib>

#include <gtest/gtest.h>

#include "app_script.hpp"
#include "core/launcher_roles.hpp"

int main(int argc, char** argv) {
    if (std::getenv(ruvo::core::crash_supervisor_variable) && std::getenv(ruvo::test::app_script_variable)) {
        return ruvo::test::run_app_script(argc, argv);
    }
    if (const char* mode = std::getenv(ruvo::test::helper_variable)) {
        return ruvo::test::run_supervisor_helper(mode, argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

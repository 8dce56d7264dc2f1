// The update tests' own entry: started with RUVO_TEST_HELPER set, the executable is a fresh
// launcher started by a test instead (see relaunch_helper.hpp).

#include <cstdlib>

#include <gtest/gtest.h>

#include "relaunch_helper.hpp"

int main(int argc, char** argv) {
    if (const char* mode = std::getenv(ruvo::test::helper_variable)) return ruvo::test::run_relaunch_helper(mode);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

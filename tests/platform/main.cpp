// The platform tests' own entry: started with RUVO_TEST_HELPER set, the executable is a child
// process of a test instead (see child_helper.hpp).

#include <cstdlib>

#include <gtest/gtest.h>

#include "child_helper.hpp"

int main(int argc, char** argv) {
    if (const char* mode = std::getenv(ruvo::test::helper_variable)) {
        return ruvo::test::run_helper(mode, argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Shows with the two ends of one pipe that an owned descriptor is closed with its owner and a
 * released one stays open.
 */
#include "platform/unique_fd.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "platform/pipe.hpp"

namespace ruvo::platform {
namespace {

// Reading the descriptor's flags fails on a closed number and changes nothing on an open one.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesAtTheEndOfItsScopeUnlessReleased) {
    int read_end = -1;
    int write_end = -1;
    {
        auto pipe = make_pipe();
        ASSERT_TRUE(pipe);
        read_end = pipe->read.get();
        write_end = pipe->write.get();
        // From here on the owner is empty and the test has to close this end itself.
        EXPECT_EQ(pipe->write.release(), write_end);
        EXPECT_FALSE(pipe->write);
    }
    EXPECT_FALSE(is_open(read_end));
    EXPECT_TRUE(is_open(write_end));
    ::close(write_end);
}

}  // namespace
}  // namespace ruvo::platform

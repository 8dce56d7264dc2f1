/*
 * Pins the texts that os_error_text and os_error build from errno values, using the Linux messages
 * and numbers.
 */
#include "core/result.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace ruvo {
namespace {

TEST(OsErrorText, NamesTheSystemMessageAndTheCode) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error(ENAMETOOLONG).error(), "File name too long (os error 36)");
}

}  // namespace
}  // namespace ruvo

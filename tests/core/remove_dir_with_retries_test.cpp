// Removal of cache folders with retries: links are removed, never entered; the waits grow by
// 250 ms per attempt; the last failure names the folder and the error.

#include "core/remove_dir_with_retries.hpp"

#include <chrono>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::core {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class RemoveDirWithRetriesTest : public test::TempDirTest {};

// The link sits two levels down, so the removal has to respect links at any depth it reaches, not
// just at the top.
TEST_F(RemoveDirWithRetriesTest, RemovesATreeButNotWhatALinkInsideItPointsTo) {
    temp.write("outside/keep.txt", "kept");
    temp.write("cache/a/b/c.bin", "x");
    fs::create_directory_symlink(temp / "outside", temp / "cache/a/link");

    ASSERT_TRUE(remove_dir_with_retries(temp / "cache", 3));

    EXPECT_FALSE(fs::exists(temp / "cache"));
    EXPECT_EQ(test::TempDir::read(temp / "outside/keep.txt"), "kept");
}

// Success does not prove that the folder is gone: with zero attempts the call reports success and
// leaves the file in place.
TEST_F(RemoveDirWithRetriesTest, ZeroAttemptsRemoveNothingAndAMissingFolderIsRemovedAlready) {
    temp.write("cache/f", "x");
    EXPECT_TRUE(remove_dir_with_retries(temp / "cache", 0));
    EXPECT_TRUE(fs::exists(temp / "cache/f"));
    EXPECT_TRUE(remove_dir_with_retries(temp / "nothing-here", 3));
}

TEST_F(RemoveDirWithRetriesTest, WaitsLongerAfterEachFailureAndNamesTheLastError) {
    temp.write("cache/f", "x");
    std::vector<Clock::time_point> tries;
    // Passing a remover replaces the real deletion, so the test controls each failure and can note
    // when each try happened.
    const TreeRemover stubborn = [&](const fs::path&) {
        tries.push_back(Clock::now());
        return std::make_error_code(std::errc::device_or_resource_busy);
    };

    auto removed = remove_dir_with_retries(temp / "cache", 3, stubborn);

    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "Could not delete cache folder (" + (temp / "cache").string() +
                                   "): Device or resource busy (os error 16)");
    ASSERT_EQ(tries.size(), 3U);
    // Three tries have two waits between them, 250 ms and then 500 ms. Only lower bounds are
    // checked, because a sleep may last longer than asked on a busy machine.
    EXPECT_GE(tries[1] - tries[0], std::chrono::milliseconds(250));
    EXPECT_GE(tries[2] - tries[1], std::chrono::milliseconds(500));
    EXPECT_TRUE(fs::exists(temp / "cache/f"));
}

TEST_F(RemoveDirWithRetriesTest, AFailureThatLeftNothingBehindCountsAsRemoved) {
    temp.write("cache/f", "x");
    int calls = 0;
    // Removes the folder yet reports an error. After a failure the folder's absence decides, so
    // the call succeeds at once and four of the five attempts stay unused.
    const TreeRemover vanishing = [&](const fs::path& path) {
        ++calls;
        fs::remove_all(path);  // another program finished the removal meanwhile
        return std::make_error_code(std::errc::directory_not_empty);
    };
    EXPECT_TRUE(remove_dir_with_retries(temp / "cache", 5, vanishing));
    EXPECT_EQ(calls, 1);
}

TEST_F(RemoveDirWithRetriesTest, SucceedsOnALaterAttempt) {
    temp.write("cache/f", "x");
    int calls = 0;
    const TreeRemover busy_once = [&](const fs::path& path) {
        // The first call fails without touching the folder; the second removes it and returns an
        // empty error code, which means success. That ends the loop, so the third attempt is never
        // made.
        if (++calls == 1) return std::make_error_code(std::errc::device_or_resource_busy);
        std::error_code ec;
        fs::remove_all(path, ec);
        return ec;
    };
    EXPECT_TRUE(remove_dir_with_retries(temp / "cache", 3, busy_once));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(fs::exists(temp / "cache"));
}

}  // namespace
}  // namespace ruvo::core

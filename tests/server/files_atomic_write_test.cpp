/*
 * Checks that a server file is replaced as a whole or not at all. write_server_file_atomic makes
 * missing parent folders, writes to a randomly named temporary in the target's folder and renames
 * it over the target. The tests look at both ends of that path: the content left in the target and
 * the names left in its folder, where a forgotten temporary would show. Failures come back as
 * error text, either a fixed message or the system's own.
 */
#include "server/files/atomic_write.hpp"

#include <algorithm>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "support/created_names.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

using test::CreatedNames;

class AtomicServerWrite : public test::TempDirTest {};

TEST_F(AtomicServerWrite, CreatesMissingFoldersAndReplacesTheTarget) {
    const auto target = temp / "servers/local/ops.json";
    ASSERT_TRUE(write_server_file_atomic(target, "old"));
    ASSERT_TRUE(write_server_file_atomic(target, "new content"));
    EXPECT_EQ(test::TempDir::read(target), "new content");
    // The listing has to hold the target alone, so a temporary left by either write fails the
    // test.
    EXPECT_EQ(test::names_in(target.parent_path()), std::vector<std::string>{"ops.json"});
}

TEST_F(AtomicServerWrite, WritesThroughAFreshRandomTemporaryName) {
    const auto folder = temp / "server";
    std::filesystem::create_directories(folder);
    // Watching has to begin after the folder exists and before the first write, or names would be
    // missed.
    CreatedNames created(folder);
    ASSERT_TRUE(write_server_file_atomic(folder / "a.json", "1"));
    ASSERT_TRUE(write_server_file_atomic(folder / "a.json", "2"));
    const auto names = created.take();
    // Two writes give two names: the target appears by a rename, which is not counted as a
    // creation.
    ASSERT_EQ(names.size(), 2u);
    // The random part is 64 lower-case hex digits, enough for 32 bytes, behind a leading dot.
    const std::regex temporary(R"(\.ruvo-write-[0-9a-f]{64})");
    EXPECT_TRUE(std::regex_match(names[0], temporary)) << names[0];
    EXPECT_TRUE(std::regex_match(names[1], temporary)) << names[1];
    EXPECT_NE(names[0], names[1]);
}

// Each write has a temporary of its own, so writers of one target never refuse or spoil each
// other: the last rename wins whole.
TEST_F(AtomicServerWrite, ConcurrentWritersOfOneTargetAllSucceed) {
    const auto target = temp / "server/ruvo-plans.json";
    // The lengths differ widely, so a mix of two writers, or a short text laid over a longer one,
    // would equal none of the three.
    const std::vector<std::string> contents = {std::string(50000, 'a'), std::string(70000, 'b'), "c"};
    std::vector<std::string> failures(contents.size());
    {
        // The threads join when this vector is destroyed at the end of the block, so failures and
        // the folder are read only after the last write.
        std::vector<std::jthread> writers;
        for (std::size_t w = 0; w < contents.size(); ++w) {
            // w is copied because the loop goes on changing it. Each thread touches only its own
            // slot of failures, so no lock is needed.
            writers.emplace_back([&, w] {
                for (int i = 0; i < 20; ++i) {
                    if (auto written = write_server_file_atomic(target, contents[w]); !written) failures[w] = written.error();
                }
            });
        }
    }
    EXPECT_EQ(failures, std::vector<std::string>(contents.size()));
    EXPECT_NE(std::ranges::find(contents, test::TempDir::read(target)), contents.end());
    EXPECT_EQ(test::names_in(target.parent_path()), std::vector<std::string>{"ruvo-plans.json"});
}

TEST_F(AtomicServerWrite, RefusesAPathWithoutParentBeforeTouchingAnything) {
    // The parent_path() of "/" is "/" itself, not an empty path, so a check for an empty parent
    // alone would let the root through.
    for (const char* path : {"/", "", "//"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(error_of(write_server_file_atomic(path, "x")), "Invalid server path.");
    }
}

TEST_F(AtomicServerWrite, AFailedRenameKeepsTheTargetAndLeavesNoTemporary) {
    // A file cannot be renamed over a folder that holds something.
    const auto target = temp / "server/whitelist.json";
    temp.write("server/whitelist.json/kept.txt", "kept");
    // Error 21 comes from the rename, the last step, so the temporary already exists by then and
    // has to be removed on this way out.
    EXPECT_EQ(error_of(write_server_file_atomic(target, "[]")), "Is a directory (os error 21)");
    EXPECT_EQ(test::TempDir::read(target / "kept.txt"), "kept");
    EXPECT_EQ(test::names_in(temp / "server"), std::vector<std::string>{"whitelist.json"});
}

TEST_F(AtomicServerWrite, AFolderThatCannotBeMadeGivesTheSystemsText) {
    // A plain file takes the place of the parent folder, so the failure comes before a temporary
    // can be made.
    temp.write("server", "a file where the folder should be");
    EXPECT_EQ(error_of(write_server_file_atomic(temp / "server/ops.json", "[]")), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace ruvo::server

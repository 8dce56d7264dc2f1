/*
 * Checks a file reader that takes at most a given number of bytes. A file of exactly the limit is
 * returned whole; one byte more gives an error and no partial content. Regular files show the
 * limit at its edges, a pipe shows that bytes are counted while reading, and a missing file or a
 * folder passes on the system's error text.
 */
#include "server/files/bounded_read.hpp"

#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "support/text.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

class BoundedRead : public test::TempDirTest {};

TEST_F(BoundedRead, TakesAFileOfTheLimitAndRefusesOneByteMore) {
    const struct {
        std::size_t size;
        // The limit itself is still allowed, so 0 bytes pass a limit of 0. The case with the
        // largest 64-bit limit guards against working with limit + 1, which would wrap to 0 and
        // refuse 5 bytes.
        std::uint64_t limit;
        bool accepted;
    } cases[] = {
        {0, 0, true}, {1, 0, false}, {10, 10, true}, {11, 10, false}, {70000, 70000, true}, {70001, 70000, false},
        {5, std::numeric_limits<std::uint64_t>::max(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
        const std::string bytes = test::repeat("x", c.size);
        const auto file = temp.write("data.bin", bytes);
        const auto read = read_server_file_bounded(file, c.limit);
        if (c.accepted) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, bytes);
        } else {
            EXPECT_EQ(error_of(read), "File exceeds its size limit.");
        }
    }
}

TEST_F(BoundedRead, GivesTheSystemsTextForAMissingFileOrAFolder) {
    EXPECT_EQ(error_of(read_server_file_bounded(temp / "missing.json", 100)),
              "No such file or directory (os error 2)");
    // The limit of 1 MiB is generous so that the size reported for the folder itself does not trip
    // the limit before the read fails.
    EXPECT_EQ(error_of(read_server_file_bounded(temp.path(), 1u << 20)), "Is a directory (os error 21)");
}

// A pipe has no size to ask for, so only the count of bytes read can see it pass the limit,
// as with a file that grows while it is read.
TEST_F(BoundedRead, RefusesAFileThatGrowsPastTheLimitWhileItIsRead) {
    const struct {
        std::size_t written;
        bool accepted;
    } cases[] = {{16, true}, {17, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written << " bytes through a pipe, limit 16");
        const auto fifo = temp / "growing";
        // mkfifo fails if the name exists, so the pipe of the previous case has to go first.
        std::filesystem::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opening a pipe blocks until its other end is opened too, so writing and reading from one
        // thread would hang.
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << test::repeat("y", c.written); });
        const auto read = read_server_file_bounded(fifo, 16);
        // Joined before the checks, since an ASSERT leaving the loop with a joinable thread would
        // end the program; the thread also uses c and fifo by reference.
        writer.join();
        if (c.accepted) {
            EXPECT_EQ(read.value_or("(failed)"), test::repeat("y", c.written));
        } else {
            EXPECT_EQ(error_of(read), "File exceeds its size limit.");
        }
    }
}

}  // namespace
}  // namespace ruvo::server

// The SHA-1 test of a file on disk: case, length and blanks of the expected digest, files that
// cannot be read, and a long hash that stops within a block when the launch is cancelled.

#include "versions/files/download_sha1.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "download_test_support.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::versions {
namespace {

using namespace std::chrono_literals;

class Sha1File : public test::TempDirTest {};

TEST_F(Sha1File, ComparesTheWholeDigestIgnoringCaseOnly) {
    // Longer than one block, so that the digest spans several reads.
    std::string bytes(200'000, 'q');
    bytes.append("tail");
    const auto file = temp.write("lib.jar", bytes);
    const std::string digest = core::digest_hex(bytes, "sha1").value();
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        std::string expected;
        bool matches;
    };
    for (const Case& c : {Case{digest, true}, Case{upper, true}, Case{" " + digest, false}, Case{digest + " ", false},
                          Case{digest.substr(0, 39), false}, Case{digest + "0", false}, Case{"", false},
                          Case{core::digest_hex("other", "sha1").value(), false}}) {
        EXPECT_EQ(sha1_file(file, c.expected), c.matches) << '"' << c.expected << '"';
    }
}

TEST_F(Sha1File, AnEmptyFileHasTheDigestOfNoBytesAndWhatCannotBeReadHasNone) {
    const auto empty = temp.write("empty", "");
    EXPECT_TRUE(sha1_file(empty, "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    EXPECT_FALSE(sha1_file(temp / "missing", "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    std::filesystem::create_directory(temp / "folder");
    EXPECT_FALSE(sha1_file(temp / "folder", "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

TEST_F(Sha1File, ACancelStopsALongHashWithinABlock) {
    // A pipe whose writer never finishes: only the cancel can end the hash. The test holds a
    // read end of its own, so the writer never meets a pipe without readers.
    const auto fifo = temp / "endless";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int spare_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(spare_reader, 0);
    std::atomic<bool> stop_writing{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        const std::string block(65536, 'w');
        while (!stop_writing) {
            if (::write(fd, block.data(), block.size()) < 0) std::this_thread::sleep_for(1ms);
        }
        ::close(fd);
    });

    std::optional<launch::PreparationRegistration> scope = launch::PreparationRegistration::enter(std::nullopt);
    ASSERT_TRUE(scope);
    auto hashing = std::async(std::launch::async, [&] { return sha1_file(fifo, "da39a3ee5e6b4b0d3255bfef95601890afd80709", scope->stop()); });
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(hashing.wait_for(0ms), std::future_status::timeout);

    auto cancelled = download_testing::start_preparation_cancel();
    const bool matched = hashing.get();
    stop_writing = true;
    scope.reset();  // the scope ends, and with it the cancel's wait
    writer.join();
    ::close(spare_reader);

    EXPECT_FALSE(matched);
    EXPECT_TRUE(cancelled.get());
}

}  // namespace
}  // namespace ruvo::versions

// A writer killed at any moment must leave the target with one whole content or the other.

#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::core {
namespace {

std::string patterned(std::size_t size, char first) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 23);
    return text;
}

// Runs in the forked child: writes A, tells the parent, then alternates B and A until killed.
[[noreturn]] void write_forever(const std::filesystem::path& target, const std::string& a,
                                const std::string& b, int ready_fd) {
    if (!write_file_atomic(target, a)) _exit(3);
    if (::write(ready_fd, "r", 1) != 1) _exit(4);
    for (std::uint64_t i = 1;; ++i) {
        if (!write_file_atomic(target, i % 2 == 1 ? b : a)) _exit(5);
    }
}

TEST(WriteFileAtomicCrash, KilledWriterLeavesOneWholeContent) {
    test::TempDir temp;
    const auto target = temp / "store.json";
    // Different sizes as well as different bytes, so a mix of the two cannot pass for either.
    const std::string a = patterned(300 * 1024, 'A');
    const std::string b = patterned(410 * 1024, 'a');
    const auto seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 15000);

    for (int round = 0; round < 60; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            write_forever(target, a, b, ready[1]);
        }
        ::close(ready[1]);
        char signal_byte = 0;
        const bool started = ::read(ready[0], &signal_byte, 1) == 1;
        ::close(ready[0]);
        if (started) ::usleep(static_cast<useconds_t>(delay_us(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started) << "the writer failed before its first write ended";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, exit " << WEXITSTATUS(status);

        const auto content = test::TempDir::read(target);
        ASSERT_TRUE(content == a || content == b) << "round " << round << ": " << content.size() << " bytes";
    }
}

}  // namespace
}  // namespace ruvo::core

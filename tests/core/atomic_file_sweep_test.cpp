// Temporaries of killed writers go with the next write of their target; a live writer's stay.

#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/gone_process.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// A signal handler gets no argument of the caller's choosing, so the descriptor reaches it through
// this global. Only the forked child sets it; the parent's copy stays -1.
int stuck_writer_ready_fd = -1;  // the forked writer's end of its pipe

// Runs in the writer: its write went past the file size limit.
void tell_and_wait_for_the_kill(int) {
    // The signal arrives in the middle of write_file_atomic, so the handler keeps to write() and
    // pause(), which are both async-signal-safe.
    const char ready = 'r';
    (void)!::write(stuck_writer_ready_fd, &ready, 1);
    // Returning would let the interrupted write fail with an error and write_file_atomic go on
    // from there. pause() itself returns after a handled signal, hence the loop.
    for (;;) ::pause();
}

// A writer of `target` in a child process that stops for good in the middle of writing its
// temporary: a file size limit fails its second write() with SIGXFSZ, whose handler tells the
// parent over a pipe and waits. The constructor returns once that happened.
class StuckWriter {
public:
    explicit StuckWriter(const fs::path& target) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            // The descriptor and the handler have to be in place before the limit drops: by
            // default SIGXFSZ ends the process, and the parent would then see a closed pipe
            // instead of the byte.
            stuck_writer_ready_fd = ready[1];
            struct sigaction action{};
            action.sa_handler = tell_and_wait_for_the_kill;
            ::sigaction(SIGXFSZ, &action, nullptr);
            // With 64 KiB to write, the first write() is cut short at 4096 bytes and the next one
            // starts at the limit and raises the signal. The temporary therefore stays at exactly
            // 4096 bytes.
            const rlimit limit{.rlim_cur = 4096, .rlim_max = 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            (void)write_file_atomic(target, std::string(64 * 1024, 'k'));
            ::_exit(3);  // the write ended, which it must not
        }
        ::close(ready[1]);
        char signal_byte = 0;
        // The parent has closed its own write end by now, so a child that exits without reporting
        // gives end of file here, and stopped_ becomes false instead of the read blocking forever.
        stopped_ = ::read(ready[0], &signal_byte, 1) == 1;
        ::close(ready[0]);
    }
    ~StuckWriter() { kill(); }
    StuckWriter(const StuckWriter&) = delete;
    StuckWriter& operator=(const StuckWriter&) = delete;

    bool stopped_in_write() const { return stopped_; }
    pid_t pid() const { return pid_; }
    // Can be called again, as the destructor does after a test's own call. The guard also matters
    // for the value -1, which ::kill() would take as every process it may signal. waitpid() reaps
    // the child, since a zombie would still occupy its process id.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

// The one temporary of `pid` beside the target, by its name; empty when there is none.
std::string temporary_of(const fs::path& folder, pid_t pid) {
    // The dash at the end keeps process 12 from matching a temporary of process 123.
    const std::string prefix = ".settings.json.tmp-" + std::to_string(pid) + "-";
    for (const auto& name : test::names_in(folder)) {
        if (name.starts_with(prefix)) return name;
    }
    return {};
}

TEST(AtomicFileSweep, AWriterKilledInItsWriteLeavesNothingAfterTheNextWrite) {
    test::TempDir temp;
    const auto target = temp / "settings.json";
    ASSERT_TRUE(write_file_atomic(target, "first"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        StuckWriter writer(target);
        ASSERT_TRUE(writer.stopped_in_write());
        // Looked up before kill(), which resets pid() to -1.
        const std::string left = temporary_of(temp.path(), writer.pid());
        ASSERT_FALSE(left.empty());
        writer.kill();
        ASSERT_THAT(test::names_in(temp.path()), UnorderedElementsAre(left, "settings.json"));

        const std::string content = "written after kill " + std::to_string(round);
        ASSERT_TRUE(write_file_atomic(target, content));
        EXPECT_THAT(test::names_in(temp.path()), ElementsAre("settings.json"));
        EXPECT_EQ(test::TempDir::read(target), content);
    }
}

TEST(AtomicFileSweep, ALiveWritersTemporaryIsNeverRemoved) {
    test::TempDir temp;
    const auto target = temp / "settings.json";
    StuckWriter writer(target);
    ASSERT_TRUE(writer.stopped_in_write());
    const std::string live = temporary_of(temp.path(), writer.pid());
    ASSERT_FALSE(live.empty());

    ASSERT_TRUE(write_file_atomic(target, "beside a live writer"));
    EXPECT_THAT(test::names_in(temp.path()), UnorderedElementsAre(live, "settings.json"));
    // 4096 is the size limit at which the child stopped, so the neighbouring write neither removed
    // nor changed the file.
    EXPECT_EQ(fs::file_size(temp / live), 4096U);  // untouched

    // The same temporary counts as abandoned once its writer has ended and been reaped.
    writer.kill();
    ASSERT_TRUE(write_file_atomic(target, "after its end"));
    EXPECT_THAT(test::names_in(temp.path()), ElementsAre("settings.json"));
}

TEST(AtomicFileSweep, OnlyTheTargetsAbandonedTemporariesGo) {
    test::TempDir temp;
    const auto dead = static_cast<std::uint64_t>(test::gone_process_id());
    const auto own = static_cast<std::uint64_t>(::getpid());
    const auto dead_text = std::to_string(dead);
    // At 250 bytes the name plus dot and tail would exceed 255, so its temporary carries a
    // shortened name, which the sweep must still recognise.
    const std::string long_target(250, 'n');
    struct Case {
        const char* what;
        std::string name;
        std::chrono::seconds age;
        bool removed;
    };
    // A dead writer's temporary goes at any age. One with a live id stays at 60 seconds and goes
    // at two hours. The rows that must stay for their name alone are made two hours old, so that
    // age cannot be what saves them.
    const std::vector<Case> cases = {
        {"dead writer", atomic_temp_name("store.json", dead, 3), 0s, true},
        {"dead writer of a long name", atomic_temp_name(long_target, dead, 12345), 0s, true},
        {"live writer", atomic_temp_name("store.json", own, 900001), 0s, false},
        {"live writer a minute old", atomic_temp_name("store.json", own, 900002), 60s, false},
        {"live id, two hours old (the id reused)", atomic_temp_name("store.json", own, 900003), 2h, true},
        {"another target's", atomic_temp_name("other.json", dead, 3), 2h, false},
        {"tail with more after it", ".store.json.tmp-" + dead_text + "-3x", 2h, false},
        {"tail without counter", ".store.json.tmp-" + dead_text, 2h, false},
        {"no leading dot", "store.json.tmp-" + dead_text + "-3", 2h, false},
        {"the target's backup", "store.json.bak", 2h, false},
    };
    for (const auto& c : cases) {
        const auto file = temp.write(c.name, "left over");
        if (c.age > 0s) test::make_older(file, c.age);
    }
    // Each write sweeps for its own target only, so the long name needs a second one. The checks
    // follow both writes, which shows that neither took a file it should keep.
    ASSERT_TRUE(write_file_atomic(temp / "store.json", "{}"));
    ASSERT_TRUE(write_file_atomic(temp / long_target, "long"));
    for (const auto& c : cases) {
        EXPECT_EQ(!fs::exists(temp / c.name), c.removed) << c.what << ": " << c.name;
    }
}

}  // namespace
}  // namespace ruvo::core

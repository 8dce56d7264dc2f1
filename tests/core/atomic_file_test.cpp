/*
 * Checks how temporary names are built and that an atomic write either replaces the whole target
 * with the requested mode or reports an error and keeps what was there. The fixture tests work in
 * a temporary folder and often end by listing it, since a leftover temporary would show up there.
 * Some tests also predict or compare temporary names: these contain the process id and a counter
 * that moves on by one with each write, so no other write of the process may come between the
 * steps of such a test.
 */
#include "core/atomic_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/created_names.hpp"
#include "support/text.hpp"

#include "support/temp_dir.hpp"

namespace ruvo::core {
namespace {

namespace fs = std::filesystem;

using test::names_in;

// The mask drops the file type bits, so a regular file with st_mode 0100644 gives 0644. A failed
// stat() marks the test as failed and returns 0 from the zeroed struct.
mode_t mode_of(const fs::path& file) {
    struct stat info{};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_mode & 07777;
}

std::uint64_t own_pid() { return static_cast<std::uint64_t>(::getpid()); }

using test::CreatedNames;
using test::repeat;

TEST(AtomicTempName, KeepsTheShapeWithinTheNameLimit) {
    EXPECT_EQ(atomic_temp_name("settings.json", 4242, 0), ".settings.json.tmp-4242-0");
    // A name that is empty, is "..", or is not valid UTF-8 is replaced by "file"; the byte 0xff
    // never occurs in UTF-8.
    EXPECT_EQ(atomic_temp_name("", 7, 1), ".file.tmp-7-1");
    EXPECT_EQ(atomic_temp_name("..", 7, 1), ".file.tmp-7-1");
    EXPECT_EQ(atomic_temp_name("bad\xff.json", 7, 1), ".file.tmp-7-1");

    // The longest tail: the largest pid Linux hands out and the largest counter value leave
    // 255 - 1 - 33 = 221 bytes for the name part.
    const std::string tail = ".tmp-4194304-18446744073709551615";
    // The limit counts bytes, but the cut falls between characters. 127 two-byte characters are
    // 254 bytes, of which 110 whole ones, 220 bytes, fit into 221. With a one-byte "c" in front
    // the same 110 characters end exactly at 221.
    const struct {
        std::string name;
        std::size_t kept_bytes;
    } cases[] = {
        {repeat("n", 200), 200},
        {repeat("n", 221), 221},
        {repeat("n", 255), 221},
        {repeat("\xc3\xa9", 127), 220},  // 221 would split a character
        {"c" + repeat("\xc3\xa9", 127), 221},
    };
    for (const auto& c : cases) {
        // The largest counter value, 2^64 - 1, has 20 digits, so with this process id each row
        // gets the 33-byte tail. A name cut to 221 bytes then gives 1 + 221 + 33 = 255.
        const auto name = atomic_temp_name(c.name, 4194304, 18446744073709551615u);
        EXPECT_EQ(name, "." + c.name.substr(0, c.kept_bytes) + tail) << c.name.size();
        EXPECT_LE(name.size(), 255u);
    }
}

class WriteFileAtomic : public test::TempDirTest {};

TEST_F(WriteFileAtomic, CreatesMissingFoldersAndReplacesOldContent) {
    const auto target = temp / "a" / "b" / "settings.json";
    ASSERT_TRUE(write_file_atomic(target, "{\"first\":1}"));
    EXPECT_EQ(test::TempDir::read(target), "{\"first\":1}");
    ASSERT_TRUE(write_file_atomic(target, "second"));
    EXPECT_EQ(test::TempDir::read(target), "second");
    // Empty content is a write like the others: the target stays and becomes a file of zero bytes.
    ASSERT_TRUE(write_file_atomic(target, ""));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"settings.json"});
}

// std::filesystem gives an empty filename() for a path that ends in a separator, so the name
// cannot be taken from there unchanged.
TEST_F(WriteFileAtomic, NamesTheSameFileWithATrailingSeparator) {
    ASSERT_TRUE(write_file_atomic((temp / "store.json").string() + "/", "x"));
    EXPECT_EQ(test::TempDir::read(temp / "store.json"), "x");
}

TEST_F(WriteFileAtomic, GivesTheRequestedMode) {
    // The umask belongs to the whole process and affects the modes of new files. Fixing it at 022
    // makes the expected 0644 independent of the shell that started the tests.
    const auto old_umask = ::umask(022);
    ASSERT_TRUE(write_file_atomic(temp / "plain.json", "p"));
    ASSERT_TRUE(write_file_atomic(temp / "accounts.json", "s", file_mode_secret));
    temp.write("was-open.json", "o");
    // The old target is open to everybody before it is replaced. Its 0666 must not carry over to
    // the secret content.
    fs::permissions(temp / "was-open.json", fs::perms(0666));
    ASSERT_TRUE(write_file_atomic(temp / "was-open.json", "secret now", file_mode_secret));
    ::umask(old_umask);
    EXPECT_EQ(mode_of(temp / "plain.json"), 0644u);
    EXPECT_EQ(mode_of(temp / "accounts.json"), 0600u);
    EXPECT_EQ(mode_of(temp / "was-open.json"), 0600u);
}

TEST_F(WriteFileAtomic, RefusesATargetWithoutParent) {
    for (const char* target : {"/", ""}) {
        const auto result = write_file_atomic(target, "x");
        ASSERT_FALSE(result) << target;
        EXPECT_EQ(result.error(), "File has no parent folder.");
    }
}

// Failures that do not depend on permissions, so they hold when the tests run as root.
TEST_F(WriteFileAtomic, FailureKeepsTheOldTargetAndLeavesNoTemporaryFile) {
    // The file inside shows afterwards that the folder at the target's name was left whole.
    temp.write("dir-target/inside", "kept");
    temp.write("plain-file", "not a folder");
    // The rows fail for different reasons: a folder stands at the target, a plain file stands
    // where the parent folder or one further up should be, and a name of 256 bytes is one over the
    // limit.
    const struct {
        std::string target;
        std::string error;
    } cases[] = {
        {"dir-target", "Is a directory (os error 21)"},
        {"plain-file/child.json", "Not a directory (os error 20)"},
        {"plain-file/deeper/child.json", "Not a directory (os error 20)"},
        {std::string(256, 'n'), "File name too long (os error 36)"},
    };
    for (const auto& c : cases) {
        const auto result = write_file_atomic(temp / c.target, "new");
        ASSERT_FALSE(result) << c.target;
        EXPECT_EQ(result.error(), c.error) << c.target;
    }
    EXPECT_EQ(test::TempDir::read(temp / "dir-target/inside"), "kept");
    EXPECT_EQ(test::TempDir::read(temp / "plain-file"), "not a folder");
    // The exact listing also proves that no failed write left a temporary or a partly created
    // folder behind.
    EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"dir-target", "plain-file"}));
}

TEST_F(WriteFileAtomic, WritesTargetsWithTheLongestValidNames) {
    // Both names are 255 bytes long, the second as 85 characters of three bytes. Adding a dot and
    // tail to the full name would exceed the limit, so these writes depend on the shortening.
    for (const auto& name : {std::string(255, 'x'), repeat("\xe2\x82\xac", 85)}) {
        const auto result = write_file_atomic(temp / name, "content");
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(test::TempDir::read(temp / name), "content");
    }
    EXPECT_EQ(names_in(temp.path()).size(), 2u);
}

TEST_F(WriteFileAtomic, TakesOneCounterValuePerWriteAndCleansUp) {
    CreatedNames created(temp.path());
    ASSERT_TRUE(write_file_atomic(temp / "instances.json", "1"));
    ASSERT_TRUE(write_file_atomic(temp / "instances.json", "2"));
    const auto names = created.take();
    // One name per write: the target is not among the created names.
    ASSERT_EQ(names.size(), 2u);
    const std::string prefix = ".instances.json.tmp-" + std::to_string(own_pid()) + "-";
    ASSERT_TRUE(names[0].starts_with(prefix)) << names[0];
    ASSERT_TRUE(names[1].starts_with(prefix)) << names[1];
    // Earlier writes of the process have already moved the counter, so only the distance is
    // checked: if the first name ends in 7, the second must end in 8.
    const auto first = std::stoull(names[0].substr(prefix.size()));
    EXPECT_EQ(names[1], prefix + std::to_string(first + 1));
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"instances.json"});
}

TEST_F(WriteFileAtomic, ConcurrentWritersEachUseTheirOwnTemporaryFile) {
    const auto target = temp / "modpacks.json";
    constexpr int writers = 8;
    constexpr int writes_each = 40;
    std::vector<std::string> contents;
    // Length and letter both differ per writer, from 20000 times 'a' to 27000 times 'h', so a
    // mixture of two contents equals none of them.
    for (int w = 0; w < writers; ++w) contents.push_back(std::string(20000 + w * 1000, static_cast<char>('a' + w)));
    // One slot per writer, so the threads record errors without a lock.
    std::vector<std::string> failures(writers);
    {
        // The vector's block ends before the checks. Destroying a jthread joins it, so failures
        // and the target are read only after the last write.
        std::vector<std::jthread> threads;
        for (int w = 0; w < writers; ++w) {
            // w is captured by value because the loop goes on changing it while the threads run.
            threads.emplace_back([&, w] {
                for (int i = 0; i < writes_each; ++i) {
                    if (auto written = write_file_atomic(target, contents[w]); !written) failures[w] = written.error();
                }
            });
        }
    }
    for (const auto& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_NE(std::ranges::find(contents, test::TempDir::read(target)), contents.end());
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"modpacks.json"});
}

// The temporary name is predictable; whatever was left or planted there must not leak into
// the result.
TEST_F(WriteFileAtomic, NeitherFollowsNorKeepsWhatStandsAtTheTemporaryName) {
    CreatedNames created(temp.path());
    ASSERT_TRUE(write_file_atomic(temp / "probe", "p"));
    const auto probe = created.take();
    ASSERT_EQ(probe.size(), 1u);
    // The probe write shows where the counter stands. The digits after the last dash are its
    // value, and the next two writes will take counter + 1 and counter + 2.
    const auto counter = std::stoull(probe[0].substr(probe[0].rfind('-') + 1));
    const auto temp_name = [&](std::uint64_t n) { return atomic_temp_name("store.json", own_pid(), n); };

    temp.write("outside", "untouched");
    // The link waits at exactly the name the next write will use. Following it would overwrite
    // "outside".
    fs::create_symlink(temp / "outside", temp / temp_name(counter + 1));
    const auto through_link = write_file_atomic(temp / "store.json", "new");
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(test::TempDir::read(temp / "outside"), "untouched");
    // symlink_status() looks at the link itself, not at what it points to. The failed write has
    // used up counter + 1 and removed the link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / temp_name(counter + 1))));

    // Longer content and a wider mode than the new file's, so a leftover that was reused without
    // being emptied or given the new mode would show in the checks below.
    temp.write(temp_name(counter + 2), "stale content of a crashed writer, longer than the new one");
    fs::permissions(temp / temp_name(counter + 2), fs::perms(0666));
    ASSERT_TRUE(write_file_atomic(temp / "store.json", "fresh", file_mode_secret));
    EXPECT_EQ(test::TempDir::read(temp / "store.json"), "fresh");
    EXPECT_EQ(mode_of(temp / "store.json"), 0600u);
}

// A random temporary name must be new: what stands there belongs to another writer.
TEST_F(WriteFileAtomic, AnExclusiveTemporaryNameRefusesAFileAlreadyThere) {
    temp.write(".shared-temp", "another writer's half");
    // The order of the rows matters: the refused exclusive write leaves the shared file in place
    // for the second row, which takes it over and uses it up.
    const struct {
        TempFileOpen open;
        std::string outcome;
        std::string left_at_name;
    } cases[] = {
        {TempFileOpen::exclusive, "File exists (os error 17)", "another writer's half"},
        {TempFileOpen::reuse_leftover, "(success)", "(gone)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        const auto written = write_file_through(temp / "target.json", ".shared-temp", "new", file_mode_default, c.open);
        EXPECT_EQ(written ? std::string("(success)") : written.error(), c.outcome);
        EXPECT_EQ(fs::exists(temp / ".shared-temp") ? test::TempDir::read(temp / ".shared-temp") : "(gone)",
                  c.left_at_name);
    }
    // Only the second row's write reached the target.
    EXPECT_EQ(test::TempDir::read(temp / "target.json"), "new");
}

}  // namespace
}  // namespace ruvo::core

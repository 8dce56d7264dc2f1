/*
 * Checks sealing and opening of data under a key that belongs to the current user. The fixture
 * points the configuration and home folders into a temporary folder, so each test starts without a
 * key, and sealing makes one on first use. The tests cover round trips, wrong entropy, damaged
 * blobs, another user's key, the key file's place and permissions, and a first use by several
 * threads at once.
 */
#include "platform/data_protection.hpp"

#include <latch>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/user_key.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// Wrong entropy, damage and a foreign key all give this same text, so a caller cannot tell these
// causes apart.
constexpr const char* cannot_open =
    "This data can only be opened by the Windows account that saved it.";
constexpr const char* cannot_protect = "Windows could not protect the data for your account.";

// Stands for no entropy at all, which the tests treat as different from an empty string.
std::optional<std::string_view> none = std::nullopt;

// The variables are set from `temp`, which the base class builds first, and they are in place
// before a test body runs.
class DataProtection : public test::TempDirTest {
protected:
    ScopedEnv config{"XDG_CONFIG_HOME", (temp / "config").c_str()};
    ScopedEnv home{"HOME", (temp / "home").c_str()};
    fs::path key_file = temp / "config" / "ruvo-secrets" / "user.key";

    // A failure is recorded but does not stop the test; the caller gets an empty blob, which
    // cannot be opened.
    std::string seal(std::string_view plain, std::optional<std::string_view> entropy) {
        auto blob = protect_for_current_user(plain, entropy);
        EXPECT_TRUE(blob) << blob.error();
        return blob.value_or("");
    }
};

mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Keeps the permission bits along with set-user-ID, set-group-ID and sticky, and drops the
    // file type, so the result can be compared with a plain 0600.
    return info.st_mode & 07777;
}

TEST_F(DataProtection, OpensWhatItSealed) {
    struct Case {
        std::string plain;
        std::optional<std::string> entropy;
    };
    // Strings with NUL bytes carry an explicit length, since a plain literal would end at the
    // first NUL. The set also covers empty data, a large text, and an empty entropy next to a
    // missing one.
    const std::vector<Case> cases = {
        {"refresh-token", std::nullopt},
        {"refresh-token", "account-store"},
        {"", std::nullopt},
        {std::string("\0\xff\x80 binary\n", 11), std::string("\0e", 2)},
        {std::string(100000, 'x'), ""},
    };
    for (const auto& c : cases) {
        // Keeps a missing entropy missing instead of turning it into "". The view points into `c`,
        // which outlives its use.
        const auto entropy = c.entropy ? std::optional<std::string_view>(*c.entropy) : none;
        const auto blob = seal(c.plain, entropy);
        // An empty string is found at position 0 of any text, so this check would fail for empty
        // data.
        if (!c.plain.empty()) {
            EXPECT_EQ(blob.find(c.plain), std::string::npos) << "kept in clear";
        }
        const auto opened = unprotect_for_current_user(blob, entropy);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(*opened, c.plain);
    }
}

// The same data under the same key must not give equal blobs, or equal secrets could be recognised
// by comparing them. The later blob must still open.
TEST_F(DataProtection, SealingTwiceGivesDifferentBlobs) {
    const auto first = seal("same", none);
    const auto second = seal("same", none);
    EXPECT_NE(first, second);
    EXPECT_EQ(unprotect_for_current_user(second).value_or(""), "same");
}

TEST_F(DataProtection, OpeningNeedsExactlyTheSealingEntropy) {
    using E = std::optional<std::string_view>;
    struct Case {
        E sealed_with;
        E opened_with;
    };
    // An added character, a different letter case, and a missing entropy against a given one all
    // have to fail. The last two rows fix that a missing and an empty entropy differ in both
    // directions.
    const std::vector<Case> cases = {
        {"account-store", "account-store2"},
        {"account-store", "Account-store"},
        {none, "account-store"},
        {"account-store", none},
        {none, ""},
        {"", none},
    };
    for (const auto& c : cases) {
        const auto blob = seal("secret", c.sealed_with);
        const auto opened = unprotect_for_current_user(blob, c.opened_with);
        ASSERT_FALSE(opened) << c.sealed_with.value_or("<none>") << " vs "
                             << c.opened_with.value_or("<none>");
        EXPECT_EQ(opened.error(), cannot_open);
    }
}

TEST_F(DataProtection, RefusesEveryDamagedOrCutBlob) {
    const auto blob = seal("secret", "entropy");
    // Flips the lowest bit of one byte in a fresh copy on each turn, so every position of the blob
    // is shown to be covered by the check, with the others left intact.
    for (std::size_t i = 0; i < blob.size(); ++i) {
        auto damaged = blob;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
        const auto opened = unprotect_for_current_user(damaged, "entropy");
        ASSERT_FALSE(opened) << "byte " << i;
        EXPECT_EQ(opened.error(), cannot_open);
    }
    // The lengths run from a single byte to one byte short of the whole. Length 0 has its own
    // error and its own test.
    for (std::size_t length : {std::size_t{1}, std::size_t{25}, std::size_t{41}, blob.size() - 1}) {
        const auto opened = unprotect_for_current_user(blob.substr(0, length), "entropy");
        ASSERT_FALSE(opened) << "length " << length;
        EXPECT_EQ(opened.error(), cannot_open);
    }
}

TEST_F(DataProtection, EmptyBlobIsRefusedWithoutTouchingTheKey) {
    const auto opened = unprotect_for_current_user("", "entropy");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "The protected data is empty.");
    // No configuration folder appears, so the empty blob is refused before a key is made.
    EXPECT_FALSE(fs::exists(temp / "config"));
}

TEST_F(DataProtection, BlobOfAnotherKeyCannotBeOpened) {
    const auto blob = seal("secret", none);
    {
        // Another user: another HOME without XDG_CONFIG_HOME, so a key of its own.
        ScopedEnv other_config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv other_home("HOME", (temp / "other").c_str());
        fs::create_directories(temp / "other");
        // Opening must not create a key: a new one could never open an existing blob. Here the
        // other user has none yet, and the attempt leaves it that way.
        const auto before_any_key = unprotect_for_current_user(blob);
        ASSERT_FALSE(before_any_key);
        EXPECT_EQ(before_any_key.error(), cannot_open);
        EXPECT_FALSE(fs::exists(temp / "other" / ".config" / "ruvo-secrets" / "user.key"));

        // Called for its side effect, as sealing makes the other user's key. The next attempt then
        // fails because of a different key, not a missing one.
        seal("theirs", none);
        EXPECT_TRUE(fs::exists(temp / "other" / ".config" / "ruvo-secrets" / "user.key"));
        const auto opened = unprotect_for_current_user(blob);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), cannot_open);
    }
    // The other user's variables ended with the block, so the first key is in use again and still
    // opens its blob.
    EXPECT_EQ(unprotect_for_current_user(blob).value_or(""), "secret");
}

TEST_F(DataProtection, KeyIsPrivateToTheUserAndOutsideTheDataFolders) {
    seal("secret", none);
    EXPECT_EQ(user_key_path().value_or(""), key_file);
    EXPECT_EQ(mode_of(key_file), 0600);
    EXPECT_EQ(mode_of(key_file.parent_path()), 0700);
    EXPECT_EQ(fs::file_size(key_file), 32u);
    {
        // A relative configuration path is passed over, and the key's place falls back to
        // ".config" in the home folder.
        ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(user_key_path().value_or(""),
                  temp / "home" / ".config" / "ruvo-secrets" / "user.key");
    }
}

TEST_F(DataProtection, SealingFailsWhenTheKeyCannotBeReadOrMade) {
    // The configuration folder's parent is a file, or the key file has the wrong size.
    temp.write("file", "x");
    {
        // "file" is a regular file, so no folder can be created below it.
        ScopedEnv blocked("XDG_CONFIG_HOME", (temp / "file" / "config").c_str());
        const auto blob = protect_for_current_user("secret");
        ASSERT_FALSE(blob);
        EXPECT_EQ(blob.error(), cannot_protect);
    }
    // Five bytes instead of 32. Sealing has to fail here and not put a new key in its place, which
    // would make blobs sealed under an earlier key impossible to open.
    temp.write("config/ruvo-secrets/user.key", "short");
    const auto blob = protect_for_current_user("secret");
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error(), cannot_protect);
}

TEST_F(DataProtection, ConcurrentFirstUseMakesOneKey) {
    constexpr int threads = 8;
    // Holds all eight threads until the last has arrived, so their first uses of the key overlap
    // as closely as possible.
    std::latch start(threads);
    std::vector<std::string> blobs(threads);
    std::vector<std::jthread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes its own preallocated element, so no lock is needed.
            blobs[i] = protect_for_current_user(std::to_string(i)).value_or("failed");
        });
    }
    // Destroying a `jthread` joins it, so every blob is complete before the loop reads them.
    workers.clear();
    for (int i = 0; i < threads; ++i) {
        // If two threads had each sealed under a key of their own, at least one of these blobs
        // would not open now.
        EXPECT_EQ(unprotect_for_current_user(blobs[i]).value_or("failed"), std::to_string(i));
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(key_file.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // Nothing but the key may remain in the folder, so any helper file made along the way must be
    // gone.
    EXPECT_EQ(names, std::vector<std::string>{"user.key"});
}

}  // namespace
}  // namespace ruvo::platform

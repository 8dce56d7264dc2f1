/*
 * Keeps one random key per user in a file and makes it on demand. load_user_key opens the key's
 * folder once, and reading, creating and linking then all work relative to that descriptor, so
 * they stay in the same folder even if its path is renamed meanwhile. A new key is written to a
 * temporary file, linked to its final name and read back from there. UserKey wipes its bytes when
 * it is moved from or destroyed.
 */
#include "platform/user_key.hpp"

#include <string>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/known_folders.hpp"
#include "platform/sodium_init.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::platform {
namespace {

constexpr const char* folder_name = "ruvo-secrets";
constexpr const char* file_name = "user.key";

// Makes the folder and any missing parents, each only for this user.
Result<void> make_folders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // The walk starts at the root, so most steps usually meet a folder that exists; EEXIST
        // passes and leaves that folder's mode alone. A plain file in the way passes here too, but
        // the next mkdir or the later open then fails.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return os_error();
    }
    return {};
}

Result<UniqueFd> open_folder(bool create) {
    auto file = user_key_path();
    if (!file) return fail(file.error());
    const auto folder = file->parent_path();
    if (create) {
        if (auto made = make_folders(folder); !made) return fail(made.error());
    }
    // O_NOFOLLOW refuses a symbolic link only as the last part of the path; links among the
    // parents are still followed.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return os_error();
    struct stat info{};
    // A folder that others may look into is tightened rather than trusted as it is.
    if (::fstat(dir.get(), &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(dir.get(), 0700);
    return dir;
}

// One read may return fewer bytes than asked, so the loop goes on from `done`: 20 bytes and then
// 12 fill a 32-byte key.
Result<void> read_exact(int fd, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return os_error();
        if (got == 0) return fail("The key file ended early.");
        done += static_cast<std::size_t>(got);
    }
    return {};
}

Result<void> write_exact(int fd, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return os_error();
        done += static_cast<std::size_t>(put);
    }
    return {};
}

// The key, or nothing when there is no key file yet.
Result<std::optional<UserKey>> read_key(int dir) {
    UniqueFd fd(::openat(dir, file_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd && errno == ENOENT) return std::optional<UserKey>();
    if (!fd) return os_error();
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return os_error();
    // Any size but 32 bytes is an error, not a missing key, so load_user_key stops there and never
    // replaces the file, even with `create`.
    if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(UserKey{}.bytes.size())) {
        return fail("The key file is damaged.");
    }
    if ((info.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
    // UserKey cannot be copied, so it is built inside the optional and filled in place.
    std::optional<UserKey> key(std::in_place);
    if (auto done = read_exact(fd.get(), key->bytes.data(), key->bytes.size()); !done) {
        return fail(done.error());
    }
    return key;
}

// Writes a fresh key under a name of its own, then links it into place. link() refuses an
// existing target, so of two racing creators exactly one key survives.
Result<void> create_key(int dir) {
    UserKey key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    const std::string temp =
        fmt::format("{}.{}-{:08x}.tmp", file_name, ::getpid(), randombytes_random());
    UniqueFd fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
    if (!fd) return os_error();
    auto written = write_exact(fd.get(), key.bytes.data(), key.bytes.size());
    // The bytes are flushed before the link, so the final name should not appear after a crash
    // with its contents still unwritten.
    if (written && ::fsync(fd.get()) != 0) written = os_error();
    // Closes even after a failed write, but keeps the first error.
    if (fd.close() != 0 && written) written = os_error();
    // EEXIST counts as success: another creator was first, and the caller reads that key instead
    // of this one.
    if (written && ::linkat(dir, temp.c_str(), dir, file_name, 0) != 0 && errno != EEXIST) {
        written = os_error();
    }
    ::unlinkat(dir, temp.c_str(), 0);
    // Flushes the folder, since the new name is an entry in it and not part of the file.
    if (written) ::fsync(dir);
    return written;
}

}  // namespace

UserKey::~UserKey() { sodium_memzero(bytes.data(), bytes.size()); }

// An array has nothing to hand over, so a move copies it and must wipe the source to leave one
// copy.
UserKey::UserKey(UserKey&& other) noexcept : bytes(other.bytes) {
    sodium_memzero(other.bytes.data(), other.bytes.size());
}

Result<std::filesystem::path> user_key_path() {
    auto config = config_dir();
    if (!config) return fail("Neither XDG_CONFIG_HOME nor HOME names a folder.");
    return *config / folder_name / file_name;
}

Result<UserKey> load_user_key(bool create) {
    if (!ensure_sodium()) return fail("libsodium could not be initialised.");
    auto dir = open_folder(create);
    if (!dir) return fail(dir.error());
    auto key = read_key(dir->get());
    if (!key) return fail(key.error());
    if (*key) return std::move(**key);
    if (!create) return fail("There is no key yet.");
    if (auto made = create_key(dir->get()); !made) return fail(made.error());
    // Reads the file again rather than using the key just generated, which may have lost the race.
    auto made = read_key(dir->get());
    if (!made) return fail(made.error());
    if (!*made) return fail("The key vanished after it was made.");
    return std::move(**made);
}

}  // namespace ruvo::platform

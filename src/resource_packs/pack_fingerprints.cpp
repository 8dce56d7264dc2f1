/*
 * Gives a pack a SHA-256 fingerprint of its contents and remembers it, so an unchanged pack need
 * not be read again. cached_pack_fingerprint takes a cheap stamp from sizes and modification
 * times, compares it with the entry stored under the pack's name, and hashes the contents when
 * they differ. For folder packs, stamp and fingerprint share one sorted file walk, and a symbolic
 * link found there fails both. The cache file is a mere aid: failing to load or save it costs
 * time, not the result.
 */
#include "resource_packs/pack_fingerprints.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "core/digest.hpp"
#include "core/hex.hpp"
#include "core/json/json.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_fingerprints_detail {

constexpr std::size_t hash_read_size = 8 * 1024;
constexpr std::string_view cache_temp_name = "fingerprints.json.tmp";

core::Digest new_sha256() { return std::move(*core::Digest::create("sha256")); }

// Owns one descriptor and closes it at the end of its scope; the negative value of a failed open
// is held but not closed. Copying is off because two owners would close the same number twice.
class FingerprintFd {
public:
    explicit FingerprintFd(int fd) : fd_(fd) {}
    ~FingerprintFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    FingerprintFd(const FingerprintFd&) = delete;
    FingerprintFd& operator=(const FingerprintFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Streams the file into the digest in 8 KiB reads, so memory does not grow with the pack.
Result<void> feed_file(core::Digest& digest, const fs::path& file) {
    // Non-blocking so that a FIFO among a pack's files reads as empty instead of waiting for a writer.
    const FingerprintFd handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (handle.get() < 0) return os_error();
    std::array<char, hash_read_size> buffer;
    while (true) {
        const ssize_t count = ::read(handle.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return os_error();
        }
        if (count == 0) return {};
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
}

// Times before 1970 count as 0, and fractions of a second are dropped.
std::int64_t whole_seconds_since_epoch(const struct stat& info) {
    return info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

// Lowest byte first, whatever the machine: 0x0102 becomes 02 01 and six zero bytes.
void append_u64_le(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t read_u64_le(std::string_view bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return value;
}

// Expects lower-case digits: "1f" gives 1 * 16 + 15 = 31. A last digit without a partner is
// ignored.
std::string bytes_of_hex(std::string_view hex) {
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>((nibble(hex[i]) << 4) | nibble(hex[i + 1])));
    }
    return bytes;
}

// Directory order is unspecified and both folder digests depend on order, so the sort is what lets
// equal folders give equal results.
Result<std::vector<std::string>> sorted_pack_files(const fs::path& folder) {
    std::vector<std::string> paths;
    if (auto walked = collect_pack_files(folder, folder, paths); !walked) return std::unexpected(walked.error());
    std::ranges::sort(paths);  // std::string compares bytes as unsigned, so "a.png" < "a/b.png"
    return paths;
}

fs::path file_in_pack(const fs::path& folder, std::string_view relative) {
    return folder / fs::path(std::u8string(relative.begin(), relative.end()));
}

// Hashes each file's path, size and time without opening it. The two fields are the first 16 of
// the digest's 32 bytes, cut in halves, so for a folder they are no real length or time, the
// second may be negative, and they serve only to be compared for equality.
Result<PackStamp> folder_stamp(const fs::path& folder) {
    const auto paths = sorted_pack_files(folder);
    if (!paths) return std::unexpected(paths.error());
    auto digest = new_sha256();
    std::string record;
    for (const auto& relative : *paths) {
        struct stat info {};
        if (::stat(file_in_pack(folder, relative).c_str(), &info) != 0) return os_error();
        record.assign(relative);
        append_u64_le(record, static_cast<std::uint64_t>(info.st_size));
        append_u64_le(record, static_cast<std::uint64_t>(whole_seconds_since_epoch(info)));
        digest.update(record);
    }
    const std::string bytes = bytes_of_hex(digest.finish_hex());
    return PackStamp{read_u64_le(bytes.substr(0, 8)), static_cast<std::int64_t>(read_u64_le(bytes.substr(8, 8)))};
}

// A missing or unreadable file gives an empty cache, so the next lookup misses and the entry is
// rebuilt.
FingerprintsFile load_cache(const fs::path& game_dir) {
    const auto text = core::read_file_bytes(fingerprints_path(game_dir));
    if (!text) return {};
    auto cache = json::read_text<FingerprintsFile>(*text);
    return cache ? std::move(*cache) : FingerprintsFile{};
}

bool write_cache_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Through the fixed temporary name and a rename; any failure leaves the old file.
void save_cache(const fs::path& game_dir, const FingerprintsFile& cache) {
    const fs::path target = fingerprints_path(game_dir);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return;
    const fs::path temporary = target.parent_path() / cache_temp_name;
    bool written = false;
    {
        // O_NOFOLLOW makes the open fail when the temporary name is a link. The inner block closes
        // the file before the rename.
        const FingerprintFd handle(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (handle.get() < 0) return;
        written = write_cache_bytes(handle.get(), json::write_record_pretty(cache));
    }
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) fs::remove(temporary, ec);
}

bool is_regular_file_through_links(const fs::path& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace pack_fingerprints_detail

using namespace pack_fingerprints_detail;

std::string hex_digest(std::span<const unsigned char, 32> digest) { return core::to_hex(digest); }

// `root` stays the same through the recursion so that names are relative to the whole pack, while
// `folder` moves down. After a failure the list may hold part of the names.
Result<void> collect_pack_files(const fs::path& root, const fs::path& folder, std::vector<std::string>& relative_paths) {
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) return os_error(ec.value());
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec) return os_error(ec.value());
        const fs::path& path = entries->path();
        // symlink_status does not follow links, so a link to a folder is seen as a link and
        // refused before the walk could enter it.
        const auto status = entries->symlink_status(ec);
        if (ec) return os_error(ec.value());
        if (fs::is_symlink(status)) return fail(std::string(pack_symlink_error));
        if (fs::is_directory(status)) {
            if (auto walked = collect_pack_files(root, path, relative_paths); !walked) return walked;
            continue;
        }
        relative_paths.push_back(core::decode_utf8_lossy(path.lexically_relative(root).generic_string()));
    }
    // A failed increment turns the iterator into the end one, so the loop stops as usual and the
    // error shows only here.
    if (ec) return os_error(ec.value());
    return {};
}

Result<std::string> fingerprint_pack_file(const fs::path& file) {
    auto digest = new_sha256();
    if (auto fed = feed_file(digest, file); !fed) return std::unexpected(fed.error());
    return digest.finish_hex();
}

Result<std::string> fingerprint_pack_folder(const fs::path& folder) {
    const auto paths = sorted_pack_files(folder);
    if (!paths) return std::unexpected(paths.error());
    auto digest = new_sha256();
    // The length is given because a view built from the literal alone would stop at the zero and
    // be empty.
    const std::string_view zero("\0", 1);
    for (const auto& relative : *paths) {
        // The zero bytes mark where name and content end. Without them a file "ab" holding "c" and
        // a file "a" holding "bc" would both feed "abc". Changing this layout changes folder
        // fingerprints, by which converted copies are looked up.
        digest.update(relative);
        digest.update(zero);
        if (auto fed = feed_file(digest, file_in_pack(folder, relative)); !fed) return std::unexpected(fed.error());
        digest.update(zero);
    }
    return digest.finish_hex();
}

Result<std::string> pack_fingerprint(const fs::path& pack) {
    struct stat info {};
    if (is_regular_file_through_links(pack, info)) return fingerprint_pack_file(pack);
    return fingerprint_pack_folder(pack);
}

Result<PackStamp> pack_stamp(const fs::path& pack) {
    struct stat info {};
    if (::stat(pack.c_str(), &info) != 0) return os_error();
    if (S_ISREG(info.st_mode)) {
        return PackStamp{static_cast<std::uint64_t>(info.st_size), whole_seconds_since_epoch(info)};
    }
    return folder_stamp(pack);
}

Result<std::string> cached_pack_fingerprint(const fs::path& game_dir, std::string_view name, const fs::path& pack) {
    // Taken before the contents are read, so a change during hashing that alters the stamp makes
    // the next call hash again.
    const auto stamp = pack_stamp(pack);
    if (!stamp) return std::unexpected(stamp.error());
    auto cache = load_cache(game_dir);
    const std::string key(name);
    if (const auto found = cache.entries.find(key); found != cache.entries.end()) {
        const auto& entry = found->second;
        // The length test rejects a stored value that cannot be a SHA-256 in hex, which takes 64
        // digits.
        if (entry.len == stamp->len && entry.mtime == stamp->mtime && entry.sha256.size() == 64) return entry.sha256;
    }
    auto fingerprint = pack_fingerprint(pack);
    if (!fingerprint) return fingerprint;
    cache.entries[key] = FingerprintEntry{stamp->len, stamp->mtime, *fingerprint};
    save_cache(game_dir, cache);
    return fingerprint;
}

}  // namespace ruvo::resource_packs

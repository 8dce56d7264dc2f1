/*
 * Answers whether a file has an expected SHA-1 without reading it again while its stat equals the
 * one remembered with its digest. has_sha1 tries the stamp first and falls back to hash_and_stamp,
 * which reads the file and then stores a new stamp or drops the old one. Stamps and natives
 * records come from one text store, parsed and formatted by FileStampsText. Changes to either
 * raise changed_, and save() writes only when it is set, so a caller loads once, checks its files
 * and saves at the end.
 */
#include "launch/file_stamps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/atomic_file.hpp"
#include "core/digest.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "launch/file_stamps_text.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::launch {

namespace file_stamps_detail {

constexpr std::size_t hash_block = 65536;

std::int64_t nanoseconds(const struct timespec& time) {
    // The seconds are widened before the multiplication so that it runs in 64 bits: 2 s and 5 ns
    // give 2,000,000,005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::optional<FileStat> from_stat(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return FileStat{.device = static_cast<std::uint64_t>(info.st_dev),
                    .inode = static_cast<std::uint64_t>(info.st_ino),
                    .size = static_cast<std::uint64_t>(info.st_size),
                    .modified_ns = nanoseconds(info.st_mtim),
                    .changed_ns = nanoseconds(info.st_ctim)};
}

// Asks the descriptor, not the path, so hash_and_stamp sees the file it is reading even if the
// path is replaced meanwhile.
std::optional<FileStat> stat_open_file(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return from_stat(info);
}

// The SHA-1 of the rest of an open file; none on an error or a stop.
std::optional<std::string> sha1_of_open_file(int fd, const LaunchStop& stop) {
    auto digest = core::Digest::create("sha1");
    if (!digest) return std::nullopt;
    std::array<char, hash_block> block;
    for (;;) {
        // Looked at before each block of 65536 bytes, so a stop does not have to wait for the end
        // of a large file.
        if (stop.cancelled()) return std::nullopt;
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        // Zero bytes mean the end of the file; an empty file arrives here at once and gets the
        // digest of no data.
        if (got == 0) return digest->finish_hex();
        digest->update(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
}

}  // namespace file_stamps_detail

std::optional<FileStat> stat_regular_file(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return file_stamps_detail::from_stat(info);
}

FileStamps FileStamps::load(std::filesystem::path store, Clock::time_point settled_before) {
    FileStamps stamps;
    stamps.settled_before_ns_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(settled_before.time_since_epoch()).count();
    if (auto bytes = core::read_file_bytes(store)) {
        if (!FileStampsText::parse(*bytes, stamps)) {
            // A damaged store is only a lost cache: every file is hashed again and it is rewritten.
            stamps.stamps_.clear();
            stamps.natives_.clear();
            stamps.changed_ = true;
        }
    }
    stamps.store_ = std::move(store);
    return stamps;
}

bool FileStamps::settled(const FileStat& stat) const {
    // Both times must pass, so a file whose modification time was set into the future stays
    // unstamped and is read at each check.
    return stat.changed_ns < settled_before_ns_ && stat.modified_ns < settled_before_ns_;
}

bool FileStamps::has_sha1(const std::filesystem::path& file, std::string_view sha1, const LaunchStop& stop) {
    const auto stat = stat_regular_file(file);
    const auto known = stamps_.find(file.native());
    if (!stat) {
        if (known != stamps_.end()) {
            stamps_.erase(known);
            changed_ = true;
        }
        return false;
    }
    // With an unchanged stat the stored digest decides alone, so even a mismatch is answered
    // without reading the file.
    if (known != stamps_.end() && known->second.stat == *stat) return core::digest_matches(known->second.sha1, sha1);
    return hash_and_stamp(file, sha1, stop);
}

bool FileStamps::hash_and_stamp(const std::filesystem::path& file, std::string_view sha1, const LaunchStop& stop) {
    namespace detail = file_stamps_detail;
    const platform::UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // A file that cannot be opened or read, or a stop, gives false and leaves an earlier stamp
    // alone; false then means "not confirmed", not "wrong content".
    if (!opened) return false;
    ::posix_fadvise(opened.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto before = detail::stat_open_file(opened.get());
    if (!before) return false;
    const auto digest = detail::sha1_of_open_file(opened.get(), stop);
    if (!digest) return false;
    const bool matches = core::digest_matches(*digest, sha1);
    const auto after = detail::stat_open_file(opened.get());
    // A file that changed while it was read, or may still change unseen, is not stamped.
    const bool stampable = after && *after == *before && settled(*before);
    auto known = stamps_.find(file.native());
    if (stampable) {
        // The computed digest is stored, not the expected one, so a mismatching file is stamped
        // too and the next check needs no read.
        stamps_[file.native()] = Stamp{*before, *digest};
        changed_ = true;
    } else if (known != stamps_.end()) {
        stamps_.erase(known);
        changed_ = true;
    }
    return matches;
}

// Does not hash: a file without a stamp gives none even when its content is right.
std::optional<FileStat> FileStamps::unchanged(const std::filesystem::path& file, std::string_view sha1) const {
    const auto known = stamps_.find(file.native());
    if (known == stamps_.end() || !core::digest_matches(known->second.sha1, sha1)) return std::nullopt;
    auto stat = stat_regular_file(file);
    if (!stat || *stat != known->second.stat) return std::nullopt;
    return stat;
}

// The pointer leads into natives_. Adding other folders leaves it valid, as map nodes do not move,
// but set_natives for the same folder changes the record behind it.
const NativesRecord* FileStamps::natives(const std::filesystem::path& natives_dir) const {
    const auto found = natives_.find(natives_dir.native());
    return found == natives_.end() ? nullptr : &found->second;
}

void FileStamps::set_natives(const std::filesystem::path& natives_dir, NativesRecord record) {
    // Lower case is required, not cosmetic: parse() refuses capitals, so one would make the whole
    // store count as damaged at the next load. It also lets the comparison below ignore letter
    // case.
    for (auto& entry : record.jars) entry.second = core::to_lower_ascii(entry.second);
    for (auto& entry : record.files) entry.second = core::to_lower_ascii(entry.second);
    auto& slot = natives_[natives_dir.native()];
    if (slot == record) return;
    slot = std::move(record);
    changed_ = true;
}

Result<void> FileStamps::save() {
    if (!changed_ || store_.empty()) return {};
    auto written = core::write_file_atomic(store_, FileStampsText::format(*this));
    // Lowered only after a successful write, so a failed save can be repeated.
    if (written) changed_ = false;
    return written;
}

}  // namespace ruvo::launch

#pragma once
// Stamps of files whose SHA-1 a launch has checked: device, inode, size and the modification and
// change times in nanoseconds, with the digest. Any write to a file moves its change time, which
// no program can set back, and a replaced file has another inode; so a file whose stat still
// equals its stamp has the content it had when it was hashed, and a warm launch need not read it.
// A file changed so recently that a further change could fall in the same clock tick of the file
// system gets no stamp yet. The stamps live in one small text file per game directory, written
// once per launch; a damaged or unknown file is ignored and rebuilt.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"

namespace ruvo::launch {

// The store's name in the launcher data folder of the game directory.
inline constexpr std::string_view file_stamps_name = "verified_files.txt";

struct FileStat {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStat&) const = default;
};

// The stat of a regular file, links followed; none for anything else or an error.
std::optional<FileStat> stat_regular_file(const std::filesystem::path& file);

// What one extraction of a version's natives wrote: the jars with their SHA-1 in extraction
// order, and every file written with the SHA-1 of its bytes.
struct NativesRecord {
    std::vector<std::pair<std::string, std::string>> jars;   // path, sha1
    std::vector<std::pair<std::string, std::string>> files;  // path, sha1
    bool operator==(const NativesRecord&) const = default;
};

class FileStamps {
public:
    // Files changed at or after `settled_before` get no stamp.
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::seconds settle_margin{2};

    // No store: nothing is known and save() writes nothing.
    FileStamps() = default;
    // The store's stamps; a missing, unreadable or damaged store gives none.
    static FileStamps load(std::filesystem::path store, Clock::time_point settled_before);

    // True when `file` is a regular file whose content has SHA-1 `sha1` (any letter case): by its
    // stamp when its stat is unchanged, else by reading it, as versions::sha1_file would.
    bool has_sha1(const std::filesystem::path& file, std::string_view sha1, const LaunchStop& stop = {});

    // The file's stat when it has a stamp with that SHA-1 and is unchanged since.
    std::optional<FileStat> unchanged(const std::filesystem::path& file, std::string_view sha1) const;

    const NativesRecord* natives(const std::filesystem::path& natives_dir) const;
    void set_natives(const std::filesystem::path& natives_dir, NativesRecord record);

    // Writes the store atomically when anything changed since the load; errors are the system's.
    Result<void> save();

private:
    struct Stamp {
        FileStat stat;
        std::string sha1;  // lower case
    };
    friend struct FileStampsText;

    bool settled(const FileStat& stat) const;
    bool hash_and_stamp(const std::filesystem::path& file, std::string_view sha1, const LaunchStop& stop);

    std::filesystem::path store_;
    std::int64_t settled_before_ns_ = 0;
    std::map<std::string, Stamp> stamps_;
    std::map<std::string, NativesRecord> natives_;
    bool changed_ = false;
};

}  // namespace ruvo::launch

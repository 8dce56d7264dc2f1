#pragma once
// Writes the entries of a Java runtime archive under a destination folder, whatever archive
// format they come from. Names are outside input: each goes through join_safe_relative_path,
// and one it refuses is skipped. Files keep their mode bits less setuid and setgid. A hard
// link is made only to a file this writer already wrote. Symbolic links are made last, when
// no more files are written, and one that does not resolve inside the folder is removed again.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "versions/java/stream_copy.hpp"

namespace ruvo::versions {

// An entry's name with its first component (the archive's top folder) dropped; empty when
// nothing follows the first "/".
std::string_view strip_archive_top_folder(std::string_view name);

class RuntimeTreeWriter {
public:
    // `dest` must exist.
    explicit RuntimeTreeWriter(std::filesystem::path dest, launch::LaunchStop stop = {});

    // Names here have their top folder dropped already.
    Result<void> add_directory(std::string_view name);
    Result<void> add_file(std::string_view name, unsigned mode, const StreamRead& content);
    Result<void> add_symlink(std::string_view name, std::string target);
    Result<void> add_hardlink(std::string_view name, std::string_view target_name);

    // Makes the symbolic links; call once, after the last entry.
    Result<void> finish();

private:
    Result<std::filesystem::path> prepare_place(const std::filesystem::path& out) const;

    std::filesystem::path dest_;
    std::filesystem::path root_;  // dest_, resolved
    launch::LaunchStop stop_;
    std::set<std::filesystem::path> written_files_;
    std::vector<std::pair<std::filesystem::path, std::string>> pending_links_;
};

}  // namespace ruvo::versions

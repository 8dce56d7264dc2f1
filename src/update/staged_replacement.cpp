/*
 * Writes new contents beside a file and swaps them in by rename. A non-empty staged_ means that
 * this object still has a file to remove, so commit and the move constructor both clear it.
 */
#include "update/staged_replacement.hpp"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/atomic_file.hpp"

namespace ruvo::update {

namespace fs = std::filesystem;

Result<StagedReplacement> StagedReplacement::stage(const fs::path& target, std::string_view bytes) {
    struct stat info{};
    if (::stat(target.c_str(), &info) != 0) return fail(fmt::format("{}: {}", target.string(), os_error_text(errno)));
    if (!S_ISREG(info.st_mode)) return fail(fmt::format("{} is not a regular file.", target.string()));
    // The same folder keeps both names on one file system, which rename requires; "app" is staged
    // as ".app.update".
    const fs::path staged = target.parent_path() / fmt::format(".{}.update", target.filename().string());
    if (auto written = core::write_file_atomic(staged, bytes, info.st_mode & 0777); !written) {
        return fail(written.error());
    }
    return StagedReplacement(target, staged);
}

// The source is emptied explicitly, or its destructor could unlink the file that now belongs to
// this object.
StagedReplacement::StagedReplacement(StagedReplacement&& other) noexcept
    : target_(std::move(other.target_)), staged_(std::exchange(other.staged_, {})) {}

StagedReplacement::~StagedReplacement() {
    if (!staged_.empty()) ::unlink(staged_.c_str());
}

Result<void> StagedReplacement::commit() {
    // On failure staged_ keeps its path, so the destructor still removes the file.
    if (std::rename(staged_.c_str(), target_.c_str()) != 0) return os_error();
    staged_.clear();
    // The rename itself is made durable where the file system can flush a folder.
    const int folder = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is no error, since the rename has already happened.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

}  // namespace ruvo::update

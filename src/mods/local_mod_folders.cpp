#include "mods/local_mod_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/folders.hpp"
#include "core/names.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

Result<fs::path> modpack_local_mods_dir(const core::AppHandle& app, std::string_view modpack_id) {
    if (auto safe = core::validate_file_name(modpack_id); !safe) return fail(safe.error());
    fs::path folder = core::app_data_folder(&app) / local_mods_folder_name / std::string(modpack_id);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    return folder;
}

fs::path clipboard_local_mods_dir(const core::AppHandle& app) {
    return core::app_data_folder(&app) / clipboard_folder_name;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
    const fs::path path{std::string(name)};
    std::string stem = path.stem().string();
    std::string extension = path.extension().string();
    if (stem.empty()) stem = "mod";
    extension = extension.size() > 1 ? extension.substr(1) : "jar";
    if (n <= 1) return fmt::format("{}.{}", stem, extension);
    return fmt::format("{} ({}).{}", stem, n, extension);
}

ClaimedFile::ClaimedFile(ClaimedFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

ClaimedFile::~ClaimedFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Straight from the caller's bytes, in pieces of the size the kernel's own file copy moves.
// One write of the whole body makes the page cache take folios as large as the write (up to
// 2 MiB each), and on a virtual machine that hands free memory back to its host every such
// block must be fetched again: a 512 MiB body took about ten times longer than in these pieces,
// and than `cp`. The 8,192 writes of such a body cost little beside that.
constexpr std::size_t write_piece_bytes = std::size_t{64} << 10;

Result<void> ClaimedFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), std::min(bytes.size(), write_piece_bytes));
        if (written < 0) {
            if (errno == EINTR) continue;
            return os_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> ClaimedFile::copy_from(const fs::path& source) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return os_error();
    Result<void> outcome;
    while (true) {
        const ssize_t copied = ::copy_file_range(in, nullptr, fd_, nullptr, std::size_t{1} << 30, 0);
        if (copied == 0) break;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            outcome = os_error();
            break;
        }
        // A file system that cannot copy in the kernel: plain reads and writes.
        char buffer[1 << 16];
        ssize_t got = 0;
        while ((got = ::read(in, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got < 0) continue;
            if (outcome = write(std::string_view(buffer, static_cast<std::size_t>(got))); !outcome) break;
        }
        if (got < 0) outcome = os_error();
        break;
    }
    ::close(in);
    return outcome;
}

Result<void> ClaimedFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return os_error();
    return {};
}

void ClaimedFile::discard() {
    static_cast<void>(close());
    std::error_code ec;
    fs::remove(path_, ec);
}

Result<ClaimedFile> claim_unique_file(const fs::path& folder, std::string_view name) {
    for (unsigned n = 1;; ++n) {
        fs::path candidate = folder / numbered_file_name(name, n);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return ClaimedFile(std::move(candidate), fd);
        if (errno != EEXIST) return os_error();
    }
}

Result<fs::path> copy_to_unique_file(const fs::path& source, const fs::path& folder, std::string_view name) {
    auto claimed = claim_unique_file(folder, name);
    if (!claimed) return fail(claimed.error());
    auto copied = claimed->copy_from(source);
    if (copied) copied = claimed->close();
    if (!copied) {
        claimed->discard();
        return fail(copied.error());
    }
    return claimed->path();
}

}  // namespace ruvo::mods

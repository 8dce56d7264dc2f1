#pragma once
// Internal to the HTTP client. A download's body on its way to the target file: written to a
// temporary file beside the target, digested as it passes, and renamed over the target only on
// commit. Dropped without a commit, it removes the temporary file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/digest.hpp"
#include "core/result.hpp"

namespace ruvo::core::http::detail {

class FileSink {
public:
    // `temporary` empty: a fresh name of the sink's own beside the target. Otherwise that file,
    // emptied when it exists (a link there is refused).
    static Result<FileSink> open(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                 std::optional<Digest> digest);

    FileSink(FileSink&& other) noexcept;
    FileSink& operator=(FileSink&&) = delete;
    ~FileSink();

    Result<void> write(std::string_view bytes);
    std::uint64_t size() const { return size_; }
    // The digest of everything written; empty without an algorithm. Call once.
    std::string finish_digest();
    // Puts the file in the target's place, flushed to disk first when `sync_to_disk`.
    Result<void> commit(bool sync_to_disk);

private:
    FileSink(std::filesystem::path target, std::filesystem::path temporary, int fd, std::optional<Digest> digest);
    Result<void> empty_existing_file();
    Result<void> failure(std::string_view action);
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::optional<Digest> digest_;
    std::uint64_t size_ = 0;
};

}  // namespace ruvo::core::http::detail

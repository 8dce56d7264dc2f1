#pragma once
// Writes a zip archive to a new file: stored or deflate entries, folders, UTF-8 names, Unix modes
// and modification times. ZIP64 records are written only where sizes, offsets or the entry count
// need them. The result is read by unzip, Python's zipfile and this project's own reader.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/zip/entry.hpp"

namespace ruvo::core::zip {

enum class CreateMode {
    replace,   // an existing file is truncated
    new_only,  // an existing file (or link) at the path is an error
};

struct EntryOptions {
    Method method = Method::deflate;  // stored or deflate
    int level = 6;                    // zlib's default level
    // Defaults to the time the writer was created, so all entries of an archive share one time.
    std::optional<std::chrono::sys_seconds> modified;
    // Permission bits; defaults to 0644 for files and 0755 for folders.
    std::optional<std::uint32_t> unix_mode;
    // The expected size of content streamed with start_entry; unknown sizes reserve room for ZIP64.
    std::optional<std::uint64_t> size_hint;
    // Off: content of 4 GiB or more is an error instead of a ZIP64 entry. Offsets and the entry
    // count switch the archive to ZIP64 records either way.
    bool zip64 = true;
};

class Writer {
public:
    static Result<Writer> create(const std::filesystem::path& path, CreateMode mode = CreateMode::replace);
    ~Writer();
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;

    Result<void> add(std::string_view name, std::string_view content, EntryOptions options = {});
    Result<void> add_file(std::string_view name, const std::filesystem::path& file, EntryOptions options = {});
    // A folder entry; a missing trailing "/" is added.
    Result<void> add_directory(std::string_view name, EntryOptions options = {});

    // A file entry whose content follows through write(), ended by finish_entry().
    Result<void> start_entry(std::string_view name, EntryOptions options = {});
    Result<void> write(std::string_view data);
    Result<void> finish_entry();

    // Writes the central directory and closes the file. Without it the file is left incomplete.
    Result<void> finish();

private:
    struct State;
    explicit Writer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace ruvo::core::zip

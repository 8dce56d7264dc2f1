#pragma once
// A file written front to back through a buffer, with earlier bytes patched in place.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core::zip::detail {

class OutputFile {
public:
    static Result<OutputFile> create(const std::filesystem::path& path, bool exclusive);
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;

    Result<void> append(std::string_view data);
    // Overwrites bytes already appended, at `offset` from the start of the file.
    Result<void> patch(std::uint64_t offset, std::string_view data);
    Result<void> close();
    std::uint64_t offset() const { return offset_; }

private:
    explicit OutputFile(int fd) : fd_(fd) {}
    Result<void> flush();

    int fd_ = -1;
    std::uint64_t offset_ = 0;  // bytes appended, buffered ones included
    std::string buffer_;
};

}  // namespace ruvo::core::zip::detail

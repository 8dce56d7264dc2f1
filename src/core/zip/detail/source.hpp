#pragma once
// Random access to the bytes of an archive: a file read with pread, or a buffer in memory.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/result.hpp"

namespace ruvo::core::zip::detail {

class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`; fewer bytes only at the end of the data.
    virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<char> out) const = 0;

    // Exactly `count` bytes at `offset`, or the damage text naming `what`.
    Result<std::string> read_exact(std::uint64_t offset, std::size_t count, std::string_view what) const;
};

Result<std::shared_ptr<const Source>> open_file_source(const std::filesystem::path& path);
std::shared_ptr<const Source> make_bytes_source(std::string bytes);

}  // namespace ruvo::core::zip::detail

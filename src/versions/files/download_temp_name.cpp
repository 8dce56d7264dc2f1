#include "versions/files/download_temp_name.hpp"

#include <unistd.h>

#include <string>

#include <fmt/format.h>

namespace ruvo::versions {

std::atomic<std::uint64_t> TEMP_NAME_COUNTER{0};

std::filesystem::path counted_temp_path(const std::filesystem::path& dest, std::string_view kind) {
    const std::uint64_t number = TEMP_NAME_COUNTER.fetch_add(1, std::memory_order_relaxed);
    const std::string extension = fmt::format("{}-{}-{}", kind, ::getpid(), number);
    const std::string name = dest.filename().string();
    const auto dot = name.rfind('.');
    const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    return dest.parent_path() / fmt::format("{}.{}", stem, extension);
}

}  // namespace ruvo::versions

/*
 * Builds names for temporary files beside their destination and sweeps away abandoned ones. Both
 * use the same prefix function, so the sweep looks for the names the builder hands out.
 */
#include "versions/files/download_temp_name.hpp"

#include <unistd.h>

#include <string>

#include <fmt/format.h>

#include "core/dead_temporaries.hpp"

namespace ruvo::versions {

std::atomic<std::uint64_t> TEMP_NAME_COUNTER{0};

namespace {

// "{stem}.{kind}-": what every counted temporary of `dest` and `kind` starts with.
std::string counted_temp_prefix(const std::filesystem::path& dest, std::string_view kind) {
    const std::string name = dest.filename().string();
    const auto dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar", while ".json" stays whole.
    const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    return fmt::format("{}.{}-", stem, kind);
}

}  // namespace

std::filesystem::path counted_temp_path(const std::filesystem::path& dest, std::string_view kind) {
    // Relaxed order is enough: the number only has to be unique, and no other data is published
    // through it.
    const std::uint64_t number = TEMP_NAME_COUNTER.fetch_add(1, std::memory_order_relaxed);
    return dest.parent_path() / fmt::format("{}{}-{}", counted_temp_prefix(dest, kind), ::getpid(), number);
}

void remove_dead_counted_temporaries(const std::filesystem::path& dest, std::string_view kind) {
    core::remove_dead_counted_temporaries(dest.parent_path(), counted_temp_prefix(dest, kind));
}

}  // namespace ruvo::versions

/*
 * Works out the machine's memory and the heap sizes derived from it. The text of /proc/meminfo is
 * cut down to one byte count, turned into whole GiB and split into a maximum and a recommendation;
 * a failure on the way gives 8 GiB instead of an error. The result is computed once and shared.
 */
#include "settings/system_info.hpp"

#include <algorithm>
#include <limits>

#include "core/read_file.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::settings {

namespace {

constexpr std::uint64_t gib = std::uint64_t{1} << 30;
constexpr std::uint64_t unknown_total_gb = 8;

// Clamped while still 64 bits wide, so the narrowing cast cannot wrap.
std::uint32_t at_least_two(std::uint64_t gb) {
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(gb, 2, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::optional<std::uint64_t> parse_memory_bytes(std::string_view text) {
    text = core::trim_white_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the sum cannot wrap. At 1844674407370955161 a next digit 5
        // just fits 64 bits, while 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t total_ram_gb_from_bytes(std::uint64_t bytes) { return std::max<std::uint64_t>(1, bytes / gib); }

std::uint64_t total_ram_gb_from_output(std::string_view output) {
    const auto bytes = parse_memory_bytes(output);
    return bytes ? total_ram_gb_from_bytes(*bytes) : unknown_total_gb;
}

std::optional<std::uint64_t> meminfo_total_bytes(std::string_view meminfo) {
    constexpr std::string_view key = "MemTotal:";
    std::size_t start = 0;
    while (start < meminfo.size()) {
        // The last line may lack a line break: find then gives npos, and min turns it into the
        // text's end.
        const std::size_t end = std::min(meminfo.find('\n', start), meminfo.size());
        std::string_view line = meminfo.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        line = core::trim_white_space(line);
        if (!line.ends_with("kB")) return std::nullopt;
        // "MemTotal: 16384000 kB" leaves "16384000 ", whose blank the parser trims. Times 1024
        // that is 16777216000 bytes, or 15 whole GiB.
        const auto kib = parse_memory_bytes(line.substr(0, line.size() - 2));
        if (!kib || *kib > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
        return *kib * 1024;
    }
    return std::nullopt;
}

std::uint64_t read_total_ram_gb() {
    const auto text = core::read_file_bytes("/proc/meminfo");
    const auto bytes = text ? meminfo_total_bytes(*text) : std::nullopt;
    return bytes ? total_ram_gb_from_bytes(*bytes) : unknown_total_gb;
}

// A total of 15 gives 7 and 3; a total of 3 gives 1 and 0, both raised to 2.
SystemInfo system_info_for_total(std::uint64_t total_ram_gb) {
    return {total_ram_gb, at_least_two(total_ram_gb / 2), at_least_two(total_ram_gb / 4), 2};
}

// The fallback of 8 is kept for the life of the process too; a failed probe is not repeated.
const SystemInfo& system_info() {
    // SYSTEM_INFO: a function-local static, so concurrent first readers wait for one probe.
    static const SystemInfo info = system_info_for_total(read_total_ram_gb());
    return info;
}

SystemInfo get_system_info() { return system_info(); }

std::string serialize_system_info(const SystemInfo& info) { return json::write_record_compact(info); }

}  // namespace ruvo::settings

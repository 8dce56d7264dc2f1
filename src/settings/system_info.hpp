#pragma once
// The machine's physical memory and the heap sizes the launcher offers for the game, in GiB.
// Found once per process; every later reader gets the same record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace ruvo::settings {

struct SystemInfo {
    std::uint64_t total_ram_gb = 8;
    std::uint32_t max_ram_gb = 4;
    std::uint32_t recommended_ram_gb = 2;
    std::uint32_t min_ram_gb = 2;
    bool operator==(const SystemInfo&) const = default;
};

constexpr auto json_fields(json::For<SystemInfo>) {
    using json::field;
    return json::record<SystemInfo>("SystemInfo", field("total_ram_gb", &SystemInfo::total_ram_gb),
                                    field("max_ram_gb", &SystemInfo::max_ram_gb),
                                    field("recommended_ram_gb", &SystemInfo::recommended_ram_gb),
                                    field("min_ram_gb", &SystemInfo::min_ram_gb));
}

// A count of bytes as a memory probe prints it: white space around, one optional "+", then
// decimal digits that fit 64 bits; anything else gives nothing.
std::optional<std::uint64_t> parse_memory_bytes(std::string_view text);

// Whole GiB of a byte count, rounded down, at least 1.
std::uint64_t total_ram_gb_from_bytes(std::uint64_t bytes);

// The total of a probe's output: its byte count in GiB, or 8 when the output does not parse.
std::uint64_t total_ram_gb_from_output(std::string_view output);

// The bytes of the "MemTotal:" line of /proc/meminfo (given in kB there), if it has one that
// parses.
std::optional<std::uint64_t> meminfo_total_bytes(std::string_view meminfo);

// The machine's total memory in GiB from /proc/meminfo; 8 when that cannot be read.
std::uint64_t read_total_ram_gb();

// Half and a quarter of the total, each at least 2; the minimum is always 2.
SystemInfo system_info_for_total(std::uint64_t total_ram_gb);

// The process-wide record, probed by the first caller while later ones wait.
const SystemInfo& system_info();

// The get_system_info command: the process-wide record.
SystemInfo get_system_info();

// Compact JSON with the four keys in order.
std::string serialize_system_info(const SystemInfo& info);

}  // namespace ruvo::settings

#pragma once
// Entry names and times as the zip format stores them.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace ruvo::core::zip::detail {

// IBM PC code page 437, the zip format's default name encoding, as UTF-8. Bytes below 0x80 are ASCII.
std::string cp437_to_utf8(std::string_view raw);

// A name stored in UTF-8 that fits CP437's ASCII half needs no flag; anything else needs bit 11.
bool needs_utf8_flag(std::string_view name);

struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

// The DOS fields read as UTC. A zero or broken date yields 1980-01-01.
std::chrono::sys_seconds from_dos(DosDateTime value);
// Times before 1980 become 1980-01-01 00:00:00, times past 2107 the last one the fields hold.
DosDateTime to_dos(std::chrono::sys_seconds value);

}  // namespace ruvo::core::zip::detail

/*
 * Converts entry names and timestamps between the forms a zip archive stores and those the program
 * uses. Names go byte by byte through a table lookup and a UTF-8 encoder, while times are packed
 * into and unpacked from two 16-bit words. None of these functions reports an error: times that do
 * not fit are clamped or replaced, so callers get a usable value for any input.
 */
#include "core/zip/detail/text.hpp"

#include <array>

namespace ruvo::core::zip::detail {
namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Covers code points up to 0xFFFF, all that a char16_t table can supply, so there is no four-byte
// form. For example, 0x2591 takes the last branch and becomes E2 96 91.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

constexpr int dos_epoch_year = 1980;
// The year offset has 7 bits, so it reaches 127 at most.
constexpr int dos_last_year = dos_epoch_year + 127;

}  // namespace

std::string cp437_to_utf8(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        // Plain char may be signed; without the cast a byte such as 0x80 would be negative, pass
        // the ASCII test and miss the table.
        const auto byte = static_cast<unsigned char>(c);
        append_utf8(out, byte < 0x80 ? byte : cp437_high[byte - 0x80]);
    }
    return out;
}

bool needs_utf8_flag(std::string_view name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

std::chrono::sys_seconds from_dos(DosDateTime value) {
    using namespace std::chrono;
    // Year, month and day take 7, 4 and 5 bits from the top: 0x5A21 gives 45, 1 and 1, which is
    // 2025-01-01.
    const year_month_day day{year{dos_epoch_year + (value.date >> 9)},
                             month{static_cast<unsigned>((value.date >> 5) & 0x0F)},
                             std::chrono::day{static_cast<unsigned>(value.date & 0x1F)}};
    // Catches month 0, day 0 and days the month lacks, such as 30 February.
    if (!day.ok()) return sys_days{year{dos_epoch_year} / January / 1};
    // The bit fields can hold more than a clock shows: hours reach 31, minutes 63, and 31
    // two-second units make 62, so each part is capped.
    const auto hours_part = std::min(value.time >> 11, 23);
    const auto minutes_part = std::min((value.time >> 5) & 0x3F, 59);
    const auto seconds_part = std::min((value.time & 0x1F) * 2, 59);
    return sys_days{day} + hours{hours_part} + minutes{minutes_part} + seconds{seconds_part};
}

DosDateTime to_dos(std::chrono::sys_seconds value) {
    using namespace std::chrono;
    const auto earliest = sys_days{year{dos_epoch_year} / January / 1};
    const auto latest = sys_days{year{dos_last_year} / December / 31} + hours{23} + minutes{59} + seconds{58};
    // Clamping first keeps the year offset within 0 to 127, so the shift by 9 below stays inside
    // 16 bits.
    value = std::clamp<sys_seconds>(value, earliest, latest);
    const auto days = floor<std::chrono::days>(value);
    const year_month_day date{days};
    const hh_mm_ss clock{value - days};
    DosDateTime out;
    out.date = static_cast<std::uint16_t>(((static_cast<int>(date.year()) - dos_epoch_year) << 9) |
                                          (static_cast<unsigned>(date.month()) << 5) |
                                          static_cast<unsigned>(date.day()));
    // Odd seconds round down: 13:45:31 packs as 13, 45 and 15, and reads back as 13:45:30.
    out.time = static_cast<std::uint16_t>((clock.hours().count() << 11) | (clock.minutes().count() << 5) |
                                          (clock.seconds().count() / 2));
    return out;
}

}  // namespace ruvo::core::zip::detail

/*
 * Weighs an install record and the file on disk against a request and names the first reason to
 * download again, if there is one. ruvoui_refresh_reason asks is_ruvoui_api_newer first, then
 * compares versions, then the file size. Times pass through parse_rfc3339_ms, which reads date,
 * clock and offset from left to right and yields no value at the first misfit. An unreadable time
 * therefore never counts as newer; it only lets the version comparison speak.
 * ruvoui_reason_log_line turns the reason into a log line by searching it for German words.
 */
#include "mods/ruvoui_decision.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "mods/ruvoui_files.hpp"

namespace ruvo::mods {
namespace ruvoui_decision_detail {

// Reads exactly `width` digits at `at`.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t width) {
    // A text that is too short yields no value, so once a later field has been read, the
    // separators before it can be indexed without a length test.
    if (at + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int year, int month, int day) {
    // The year is counted from March, which puts the leap day at its very end; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds towards zero, so a negative year is shifted first: January of year 0
    // becomes year -1 and falls in era -1, not 0.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int year_of_era = year - era * 400;
    // March is month 0 here, and (153 * m + 2) / 5 gives the days before month m: 31 for April, 61
    // for May.
    const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // For 1970-01-01 the steps give era 4, year of era 369, day of year 306 and day of era 135080,
    // and 4 * 146097 + 135080 - 719468 is 0.
    return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

struct Clock {
    int hour = 0, minute = 0, second = 0, millis = 0;
};

// "HH:MM:SS[.fraction]" from `at`; moves `at` behind it.
std::optional<Clock> read_clock(std::string_view text, std::size_t& at) {
    const auto hour = digits(text, at, 2), minute = digits(text, at + 3, 2), second = digits(text, at + 6, 2);
    if (!hour || !minute || !second || text[at + 2] != ':' || text[at + 5] != ':') return std::nullopt;
    // Second 60 is accepted for leap seconds; 23:59:60 yields the same value as 00:00:00 of the
    // next day.
    if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    Clock clock{*hour, *minute, *second, 0};
    at += 8;
    if (at < text.size() && text[at] == '.') {
        const std::size_t first = ++at;
        // The scale runs 100, 10, 1 and then stays 0: ".5" gives 500, and ".1239" gives 123
        // because the 9 is multiplied by 0.
        int scale = 100;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            clock.millis += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == first) return std::nullopt;
    }
    return clock;
}

// "Z", "z" or "±HH:MM" as seconds east of UTC, ending the text.
std::optional<int> read_offset(std::string_view rest) {
    if (rest == "Z" || rest == "z") return 0;
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') return std::nullopt;
    const auto hours = digits(rest, 1, 2), minutes = digits(rest, 4, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    const int seconds = *hours * 3600 + *minutes * 60;
    return rest[0] == '-' ? -seconds : seconds;
}

bool both_times_parse(const std::optional<RuvoUiInstallState>& prev, const RuvoUiExternalSpec& request) {
    if (!prev) return false;
    const auto& prev_time = ruvoui_record_time(*prev);
    return prev_time && request.last_updated && parse_rfc3339_ms(*prev_time) && parse_rfc3339_ms(*request.last_updated);
}

}  // namespace ruvoui_decision_detail

std::optional<std::int64_t> parse_rfc3339_ms(std::string_view input) {
    namespace detail = ruvoui_decision_detail;
    const std::string_view text = core::trim_white_space(input);
    const auto year = detail::digits(text, 0, 4), month = detail::digits(text, 5, 2), day = detail::digits(text, 8, 2);
    if (!year || !month || !day || text.size() < 11 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // The month is tested before the day because days_in_month indexes its table with it.
    // 2023-02-29 fails here, 2024-02-29 passes.
    if (*month < 1 || *month > 12 || *day < 1 || *day > detail::days_in_month(*year, *month)) return std::nullopt;
    if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
    std::size_t at = 11;
    const auto clock = detail::read_clock(text, at);
    if (!clock) return std::nullopt;
    const auto offset = detail::read_offset(text.substr(at));
    if (!offset) return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00:00+02:00 counts as 10:00:00.
    const std::int64_t seconds = detail::days_from_civil(*year, *month, *day) * 86400 + clock->hour * 3600 +
                                 clock->minute * 60 + clock->second - *offset;
    return seconds * 1000 + clock->millis;
}

// The reference points into `record` and is valid only as long as that lives.
const std::optional<std::string>& ruvoui_record_time(const RuvoUiInstallState& record) {
    return record.last_updated ? record.last_updated : record.uploaded_at;
}

bool is_ruvoui_api_newer(const std::optional<RuvoUiInstallState>& prev, const RuvoUiExternalSpec& request) {
    if (!prev || !request.last_updated) return false;
    const auto& prev_time = ruvoui_record_time(*prev);
    if (!prev_time) return false;
    const auto before = parse_rfc3339_ms(*prev_time);
    const auto after = parse_rfc3339_ms(*request.last_updated);
    return before && after && *before < *after;
}

std::optional<std::string_view> ruvoui_refresh_reason(const std::optional<RuvoUiInstallState>& prev,
                                                      const RuvoUiExternalSpec& request,
                                                      const std::filesystem::path& target) {
    if (is_ruvoui_api_newer(prev, request)) return ruvoui_reason_newer;
    // Versions decide only when the times cannot. If both times parse and the request's is not
    // later, a differing version alone causes no download.
    if (prev && !ruvoui_decision_detail::both_times_parse(prev, request) && !prev->version.empty() &&
        !request.version.empty() && prev->version != request.version) {
        return ruvoui_reason_version;
    }
    if (!ruvoui_file_size_ok(target, request)) return ruvoui_reason_broken;
    return std::nullopt;
}

std::string ruvoui_reason_log_line(std::string_view reason) {
    // ruvoui_reason_broken is caught here and ruvoui_reason_newer below; ruvoui_reason_version
    // holds none of these words and gets the general line. Rewording a reason can change its line.
    if (reason.find("korrupt") != std::string_view::npos || reason.find("fehlt") != std::string_view::npos) {
        return "Korrupte RuvoUI-Installation erkannt, installiere neu";
    }
    if (reason.find("neuer") != std::string_view::npos) return "Neue RuvoUI-Version verfügbar (last_updated)";
    return fmt::format("RuvoUI-Download nötig: {}", reason);
}

}  // namespace ruvo::mods

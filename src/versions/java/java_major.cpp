/*
 * Works out which Java major a game version needs. local_required_java_major prefers the version
 * record on disk and falls back to judging by the id alone when that record cannot be located,
 * read or parsed, so it yields a number in every case.
 */
#include "versions/java/java_major.hpp"

#include <algorithm>
#include <charconv>

#include "core/names.hpp"
#include "core/read_file.hpp"

namespace ruvo::versions {

namespace java_major_detail {

constexpr std::uint32_t newest_year_java = 25;

// The text reads as a number above 25 (a year version or a week snapshot of a later year).
bool is_year_after_25(std::string_view text) {
    auto number = parse_java_major_text(text);
    return number && *number > newest_year_java;
}

}  // namespace java_major_detail

// Accepts digits with one optional leading plus: "+17" gives 17, while "17.0", "-8" and an empty
// text give nothing. A number too large for 32 bits gives nothing either, because from_chars
// reports it as out of range.
std::optional<std::uint32_t> parse_java_major_text(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Anything from the first dash on is ignored. The order of the tests matters: "26.1" gives 25 by
// its leading number, and "1.20.5" has to be tried before "1.20", or it would get 17 instead of
// 21.
std::uint32_t required_java_major(std::string_view version_id) {
    const std::string_view base = version_id.substr(0, version_id.find('-'));
    const auto week = base.find('w');
    if (week != std::string_view::npos && week != 0 && java_major_detail::is_year_after_25(base.substr(0, week))) {
        return java_major_detail::newest_year_java;
    }
    if (java_major_detail::is_year_after_25(base.substr(0, base.find('.')))) return java_major_detail::newest_year_java;
    if (base.size() < 4) return 8;
    if (base.starts_with("1.21")) return 21;
    if (base.starts_with("1.20.5")) return 21;
    if (base.starts_with("1.20") || base.starts_with("1.19") || base.starts_with("1.18")) return 17;
    if (base.starts_with("1.17")) return 16;
    return 8;
}

std::uint32_t record_java_major(const VersionDetails& details) {
    // A recorded major below 8 is raised to 8, the lowest value the id rules give as well.
    if (details.java_version) return std::max<std::uint32_t>(details.java_version->major_version, 8);
    return required_java_major(details.id);
}

std::uint32_t local_required_java_major(const core::AppHandle& app, std::string_view version_id) {
    const auto app_data = app.app_data_dir();
    // The id becomes a folder and a file name below, so one that is_safe_file_name refuses is
    // judged by its text without touching the disk.
    if (!app_data || !core::is_safe_file_name(version_id)) return required_java_major(version_id);
    const std::string id(version_id);
    auto text = core::read_file_bytes(*app_data / "versions" / id / (id + ".json"));
    if (!text) return required_java_major(version_id);
    auto details = read_version_details(*text);
    if (!details) return required_java_major(version_id);
    return record_java_major(*details);
}

}  // namespace ruvo::versions

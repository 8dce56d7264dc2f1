/*
 * Gathers what is known about a crashed game and sends it to the front end as one event. The kept
 * game output comes first, followed by the newest fresh crash report and JVM crash log from the
 * game folder. The access token is then redacted from all these lines, and only after that are
 * they joined and diagnosed. A missing or unreadable file just leaves its section out.
 */
#include "launch/crash_detection.hpp"

#include <fmt/format.h>

#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "crash/crash_analysis.hpp"
#include "launch/basics/launch_log.hpp"
#include "launch/diagnosis_readers.hpp"
#include "launch/failure_diagnosis.hpp"
#include "launch/last_launched_version.hpp"
#include "launch/token_redaction.hpp"
#include "settings/settings_file.hpp"
#include "versions/java/java_major.hpp"

namespace ruvo::launch {
namespace crash_detection_detail {

namespace fs = std::filesystem;

// A report written up to 2 s before the start still counts: file times are coarse on some
// file systems.
constexpr auto freshness_slack = std::chrono::seconds(2);

std::string display_name(const fs::path& file) { return core::decode_utf8_lossy(file.filename().native()); }

// Adds a blank line, the heading and the file's lines. The text is read before anything is added,
// so an unreadable file leaves no lone heading behind.
void append_file(std::vector<std::string>& logs, const std::optional<fs::path>& file, const std::string& heading) {
    if (!file) return;
    const auto text = read_crash_file(*file);
    if (!text) return;
    logs.emplace_back();
    logs.push_back(heading);
    for (const auto line : split_log_lines(*text)) logs.emplace_back(line);
}

// The version last launched goes before the one selected in the settings, which is read only when
// no launch is recorded.
std::optional<std::string> crash_version_id(core::AppHandle& app) {
    if (auto last = last_launched_version()) return last;
    return settings::load_settings(app).selected_version;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        // The address, not the text, marks the first line, so a later line with the same text
        // still gets its newline.
        if (&line != &lines.front()) text.push_back('\n');
        text.append(line);
    }
    return text;
}

}  // namespace crash_detection_detail

std::optional<std::string> read_crash_file(const std::filesystem::path& file) {
    auto bytes = core::read_file_bytes(file);
    // Text that is not valid UTF-8 is treated like a file that cannot be read.
    if (!bytes || !core::is_valid_utf8(*bytes)) return std::nullopt;
    if (bytes->size() <= crash_file_shown_bytes) return std::move(*bytes);
    std::string text(core::truncate_utf8_bytes(*bytes, crash_file_shown_bytes));
    text += fmt::format("\n... (truncated, {} more characters)", bytes->size() - crash_file_shown_bytes);
    return text;
}

std::optional<std::filesystem::path> newest_file_since(const std::filesystem::path& folder,
                                                       const std::function<bool(std::string_view name)>& wanted,
                                                       std::chrono::system_clock::time_point start) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that does not exist, such as crash-reports before any report, ends here as no file
    // found.
    if (error) return std::nullopt;
    std::optional<fs::path> newest;
    std::chrono::system_clock::time_point newest_time;
    for (const auto& entry : entries) {
        if (!wanted(entry.path().filename().native())) continue;
        std::error_code time_error;
        const auto written = entry.last_write_time(time_error);
        if (time_error) continue;
        // File times may count from another epoch than system_clock, so they are converted before
        // being compared with the start.
        const auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(fs::file_time_type::clock::to_sys(written));
        // With a start at 12:00:10, a file written at 12:00:08 is kept and one written at 12:00:07
        // is passed over.
        if (when + crash_detection_detail::freshness_slack < start) continue;
        // newest_time is read only once newest is set; of two files with equal times the one met
        // first stays.
        if (!newest || when > newest_time) {
            newest = entry.path();
            newest_time = when;
        }
    }
    return newest;
}

std::vector<std::string> collect_crash_logs(std::vector<std::string> logs, const std::filesystem::path& game_dir,
                                            std::chrono::system_clock::time_point start, std::string_view access_token) {
    namespace d = crash_detection_detail;
    const auto report = newest_file_since(
        game_dir / "crash-reports", [](std::string_view name) { return name.ends_with(".txt"); }, start);
    if (report) d::append_file(logs, report, fmt::format("═══ crash-reports/{} ═══", d::display_name(*report)));
    const auto jvm_log = newest_file_since(
        game_dir, [](std::string_view name) { return name.starts_with("hs_err_pid") && name.ends_with(".log"); }, start);
    if (jvm_log) d::append_file(logs, jvm_log, fmt::format("═══ {} (JVM crash log) ═══", d::display_name(*jvm_log)));
    // Runs after both files are appended, so their lines pass through the redaction as well as the
    // game output.
    for (auto& line : logs) line = redact_access_token(std::move(line), access_token);
    return logs;
}

void detect_game_crash(core::AppHandle& app, const std::string& message, const std::filesystem::path& game_dir,
                       std::chrono::system_clock::time_point start, std::string_view access_token) {
    namespace d = crash_detection_detail;
    crash::CrashEventPayload payload;
    payload.message = message;
    // Works on a copy of the runtime log, so the added sections and the redaction do not change
    // the kept lines.
    payload.logs = collect_crash_logs(get_runtime_launch_logs(), game_dir, start, access_token);
    payload.version_id = d::crash_version_id(app);
    // Without a version id there is nothing to look up, and the diagnosis gets 0 together with a
    // false flag for the version.
    const std::uint32_t java_major =
        payload.version_id ? versions::local_required_java_major(app, *payload.version_id) : 0;
    payload.analysis = diagnose_launch_failure(d::joined(payload.logs), message, payload.version_id.has_value(), java_major);
    (void)app.emit(crash::crash_event, crash::write_crash_event_payload(payload));
}

}  // namespace ruvo::launch

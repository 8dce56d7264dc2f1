/*
 * Loads, checks and saves the automation plans. Loading and saving both go through validate_plans,
 * so a stored file that breaks a rule is an error for the reader and also blocks a save. A save
 * checks the new plans before it touches the disk, loads the stored ones to compare with, writes,
 * and then raises the shared AutomationState generation if a schedule list changed.
 */
#include "server/admin/plans.hpp"

#include <set>

#include "server/admin/automation_state.hpp"
#include "server/files/server_json.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {
namespace {

// Below U+0020, U+007F, and U+0080 to U+009F (C2 80 to C2 9F in valid UTF-8).
bool has_control_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) return true;
        if (byte == 0xC2 && at + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[at + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_clock_time(std::string_view time) {
    if (time.size() != 5 || time[2] != ':') return false;
    for (const std::size_t at : {0u, 1u, 3u, 4u})
        if (!is_digit(time[at])) return false;
    // The digits are already checked, so 23:59 passes, 24:00 fails on the hour and 12:60 on its
    // '6'.
    return (time[0] - '0') * 10 + (time[1] - '0') <= 23 && time[3] <= '5';
}

bool schedule_passes_rules(const Schedule& schedule, std::set<std::string>& seen) {
    if (schedule.id.empty() || schedule.id.size() > max_schedule_id_bytes) return false;
    // The set is shared by all three lists, so a backup and a restart with the same ID clash too.
    if (!seen.insert(schedule.id).second) return false;
    if (schedule.mode != "daily" && schedule.mode != "interval") return false;
    if (schedule.minutes < 1 || schedule.minutes > max_schedule_minutes) return false;
    if (schedule.message.size() > max_schedule_message_bytes) return false;
    return !has_control_character(schedule.message);
}

}  // namespace

Result<Plans> read_plans_file(const std::filesystem::path& path) {
    return read_server_data<Plans>(path);
}

Result<void> validate_plans(const Plans& plans) {
    std::set<std::string> seen;
    std::size_t count = 0;
    for (const auto* list : {&plans.backups, &plans.restarts, &plans.messages}) {
        for (const auto& schedule : *list) {
            if (!schedule_passes_rules(schedule, seen)) return fail(std::string(invalid_schedule_text));
            // Checked whatever the mode, so an interval schedule needs a well-formed time as well.
            if (!is_clock_time(schedule.time)) return fail(std::string(daily_time_text));
            ++count;
        }
    }
    // The three lists count together: 20 backups and 13 restarts make 33 and fail.
    if (count > max_schedules) return fail(std::string(too_many_schedules_text));
    return {};
}

Result<void> write_plans_json(const std::filesystem::path& path, const Plans& plans) {
    return write_server_json(path, plans);
}

bool schedule_lists_differ(const Plans& left, const Plans& right) {
    return left.backups != right.backups || left.restarts != right.restarts || left.messages != right.messages;
}

Result<Plans> local_server_plans(core::AppHandle& app) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto plans = read_plans_file(*dir / plans_file_name);
    if (!plans) return plans;
    if (auto valid = validate_plans(*plans); !valid) return fail(std::move(valid.error()));
    return plans;
}

Result<void> local_server_save_plans(core::AppHandle& app, LocalServerState& state, Plans plans) {
    if (auto open = ensure_not_closing(state); !open) return open;
    if (auto valid = validate_plans(plans); !valid) return valid;
    // Must be read before the write replaces it, as the old lists are needed for the comparison.
    auto stored = local_server_plans(app);
    if (!stored) return fail(std::move(stored.error()));
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    if (auto written = write_plans_json(*dir / plans_file_name, plans); !written) return written;
    if (schedule_lists_differ(*stored, plans)) {
        // Reached only after a successful write, so a failed save leaves the generation alone.
        // Without managed states or an AutomationState the save still succeeds.
        const auto states = app.managed_states();
        if (const auto automation = states ? states->get<AutomationState>() : nullptr)
            automation->cancel_generation.fetch_add(1);
    }
    return {};
}

}  // namespace ruvo::server

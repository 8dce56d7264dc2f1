/*
 * Carries launch messages and game output to the user interface and keeps the recent output of the
 * current run. Launch steps go through push_launch_log into the caller's list; game output is kept
 * in one process-wide log behind a mutex and gathered in an OutputBatch for sending.
 * reset_runtime_log starts a run and returns its generation, which must accompany each line given
 * to keep_runtime_log_line.
 */
#include "launch/basics/launch_log.hpp"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "core/json/json.hpp"

namespace ruvo::launch {
namespace launch_log_detail {

// RUNTIME_LAUNCH_LOG with RUNTIME_LOG_GENERATION. The generation is read and moved only under
// the lock, together with the lines: a line checked against a generation that a reset then
// moves on could otherwise land in the new run's log.
struct RuntimeLog {
    std::mutex mutex;
    std::deque<std::string> lines;
    std::uint64_t generation = 0;
};

RuntimeLog& runtime_log() {
    static RuntimeLog log;
    return log;
}

// The result of emit is dropped on purpose: an event that cannot be delivered must not stop a
// launch.
void send_ignoring_failure(core::AppHandle& app, std::string_view event, std::string payload) {
    (void)app.emit(event, std::move(payload));
}

}  // namespace launch_log_detail

void emit_launch_progress(core::AppHandle& app, std::string_view message, float progress) {
    launch_log_detail::send_ignoring_failure(
        app, launch_progress_event, json::write_record_compact(LaunchProgress{std::string(message), progress}));
}

void push_launch_log(core::AppHandle& app, std::vector<std::string>& log, std::string_view line) {
    // The temporary string selects the rvalue overload, so this does not call itself.
    push_launch_log(app, log, std::string(line));
}

void push_launch_log(core::AppHandle& app, std::vector<std::string>& log, std::string&& line) {
    std::fputs(fmt::format("[VO] {}\n", line).c_str(), stdout);
    launch_log_detail::send_ignoring_failure(app, launch_log_event, json::dump_compact(line));
    // Moved last, since printing and the event both still read the line.
    log.push_back(std::move(line));
}

std::uint64_t reset_runtime_log() {
    auto& log = launch_log_detail::runtime_log();
    std::lock_guard lock(log.mutex);
    log.lines.clear();
    // Clearing and counting up happen under one lock. If the old run had 1 and this returns 2, a
    // late line still carrying 1 is discarded.
    return ++log.generation;
}

std::uint64_t runtime_log_generation() {
    auto& log = launch_log_detail::runtime_log();
    std::lock_guard lock(log.mutex);
    return log.generation;
}

void keep_runtime_log_line(std::string line, std::uint64_t generation) {
    auto& log = launch_log_detail::runtime_log();
    std::lock_guard lock(log.mutex);
    if (generation != log.generation) return;
    if (log.lines.size() >= runtime_log_capacity) log.lines.pop_front();
    log.lines.push_back(std::move(line));
}

std::vector<std::string> get_runtime_launch_logs() {
    auto& log = launch_log_detail::runtime_log();
    std::lock_guard lock(log.mutex);
    return {log.lines.begin(), log.lines.end()};
}

void clear_runtime_launch_logs() {
    auto& log = launch_log_detail::runtime_log();
    std::lock_guard lock(log.mutex);
    // The generation stays as it is, so the running game's later lines are still accepted.
    log.lines.clear();
}

void queue_output_line(OutputBatch& batch, std::string line) {
    if (batch.lines.size() >= output_batch_capacity) {
        // The oldest line makes room and is counted, so a flood of output costs old lines rather
        // than memory.
        batch.lines.pop_front();
        ++batch.omitted;
    }
    batch.lines.push_back(std::move(line));
}

std::string throttle_notice(std::uint64_t omitted) {
    return fmt::format("[RUVO] Live log throttled: {} lines omitted; recent crash logs remain available.", omitted);
}

void emit_launch_log_batch(core::AppHandle& app, OutputBatch& batch) {
    if (batch.lines.empty()) return;
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    if (batch.omitted > 0) {
        // The notice goes first because the omitted lines were older than the ones kept. The count
        // then returns to 0, so the next batch does not report them again.
        lines.push_back(throttle_notice(batch.omitted));
        batch.omitted = 0;
    }
    for (std::string& line : batch.lines) lines.push_back(std::move(line));
    batch.lines.clear();
    launch_log_detail::send_ignoring_failure(app, launch_log_batch_event, json::dump_compact(lines));
}

}  // namespace ruvo::launch

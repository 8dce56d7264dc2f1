#pragma once
// What a launch tells the front end: "launch:progress" (a stage message with a fraction),
// "launch:log" (one line of the launcher's own launch log) and "launch:log-batch" (throttled
// lines of the game's output). Beside the events, the game output of the current run is kept in
// a process-wide runtime log of at most 4000 lines, tagged with a generation so that a pump of
// an earlier run can never add to it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/schema.hpp"

namespace ruvo::launch {

inline constexpr std::string_view launch_progress_event = "launch:progress";
inline constexpr std::string_view launch_log_event = "launch:log";
inline constexpr std::string_view launch_log_batch_event = "launch:log-batch";

inline constexpr std::size_t runtime_log_capacity = 4000;
inline constexpr std::size_t output_batch_capacity = 100;

// The payload of "launch:progress": {"message": ..., "progress": ...}, in that order.
struct LaunchProgress {
    std::string message;
    float progress = 0.0F;  // 0.0 to 1.0, written in its shortest form (0.01)
};

constexpr auto json_fields(json::For<LaunchProgress>) {
    return json::record<LaunchProgress>("LaunchProgress", json::field("message", &LaunchProgress::message),
                                        json::field("progress", &LaunchProgress::progress));
}

// Sends "launch:progress"; a failed send is ignored.
void emit_launch_progress(core::AppHandle& app, std::string_view message, float progress);

// One line of the launch log: printed as "[VO] {line}" on standard output, sent as "launch:log",
// then appended to the calling launch's own `log`. A failed send is ignored.
void push_launch_log(core::AppHandle& app, std::vector<std::string>& log, std::string_view line);
void push_launch_log(core::AppHandle& app, std::vector<std::string>& log, std::string&& line);

// Empties the runtime log and moves its generation on, as one step; gives the new generation,
// which the new run's output pumps pass to keep_runtime_log_line.
std::uint64_t reset_runtime_log();

// The generation of the current run; an output pump of an older one stops at its next line.
std::uint64_t runtime_log_generation();

// Keeps `line` when `generation` is still the runtime log's; the oldest line goes at 4000.
void keep_runtime_log_line(std::string line, std::uint64_t generation);

// Body of `get_runtime_launch_logs`: a copy of the kept lines, oldest first.
std::vector<std::string> get_runtime_launch_logs();

// Body of `clear_runtime_launch_logs`: empties the kept lines; the generation stays, so a game
// that still runs goes on adding to it.
void clear_runtime_launch_logs();

// The live view's throttle, owned by one output pump: the newest 100 lines waiting to be sent
// and the count of older ones dropped since the last batch.
struct OutputBatch {
    std::deque<std::string> lines;
    std::uint64_t omitted = 0;
};

// Appends `line`; at 100 waiting lines the oldest is dropped and counted.
void queue_output_line(OutputBatch& batch, std::string line);

// Sends what waits as one "launch:log-batch", led by a throttle notice when lines were dropped,
// and empties the batch. Nothing is sent for an empty batch.
void emit_launch_log_batch(core::AppHandle& app, OutputBatch& batch);

// The notice that leads a batch after `omitted` lines were dropped.
std::string throttle_notice(std::uint64_t omitted);

}  // namespace ruvo::launch

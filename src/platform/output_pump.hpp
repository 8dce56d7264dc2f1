#pragma once
// Moving bytes through a child's pipes: input in, stdout and stderr out, all at once, so that
// neither side can stall the other on a full pipe. Internal to the process layer.

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "platform/pipe.hpp"
#include "platform/process.hpp"

namespace ruvo::platform::detail {

using ChunkSink = std::function<void(std::string_view)>;

struct PumpStreams {
    std::optional<PipeWriter> input;
    std::string_view input_data;  // written to `input`, which is then closed
    std::optional<PipeReader> out;
    ChunkSink on_out;
    std::optional<PipeReader> err;
    ChunkSink on_err;
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

Deadline deadline_after(std::optional<std::chrono::milliseconds> time_limit);

// Runs until both readers have ended, or until the deadline, at which `process` is killed and
// the pipes are let go. True when the deadline struck.
Result<bool> pump_streams(Process& process, PumpStreams streams, Deadline deadline);

}  // namespace ruvo::platform::detail

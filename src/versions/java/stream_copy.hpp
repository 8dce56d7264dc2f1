#pragma once
// The copy that writes archive entries to disk for natives and Java runtimes: 64 KiB at a time,
// with the launch's cancellation polled before every block, so a cancelled launch stops within
// one block.

#include <cstddef>
#include <functional>
#include <span>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"

namespace ruvo::versions {

inline constexpr std::size_t stream_copy_block = 65536;

// Fills the buffer as far as it can; 0 at the end of the stream.
using StreamRead = std::function<Result<std::size_t>(std::span<char>)>;

// Copies until `read` gives 0, writing every block whole to `out_fd` (interrupted writes are
// retried; a write that takes nothing fails with "failed to write whole buffer").
// "LAUNCH_CANCELLED" once `stop` is cancelled.
Result<void> copy_stream_cancellable(const StreamRead& read, int out_fd, const launch::LaunchStop& stop = {});

}  // namespace ruvo::versions

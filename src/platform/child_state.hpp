#pragma once
// What a Process handle knows of its child. Internal to the process layer.

#include <mutex>
#include <optional>

#include <sys/types.h>

#include "core/result.hpp"
#include "platform/exit_status.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::platform::detail {

struct ChildState {
    pid_t pid = -1;
    bool leads_job = false;
    UniqueFd pidfd;  // readable once the child ends; empty where the kernel has no pidfds

    // Guards `status`. The child is reaped only with the mutex held, and signals are sent only
    // with it held and before the reap, so a signal can never reach a recycled pid.
    std::mutex mutex;
    std::optional<ExitStatus> status;

    // Reaps the child when it has ended. The caller holds `mutex`.
    Result<std::optional<ExitStatus>> reap_if_ended();
};

}  // namespace ruvo::platform::detail

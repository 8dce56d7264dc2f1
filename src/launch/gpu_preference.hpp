#pragma once
// Asking for the dedicated graphics card: on a machine with two GPUs the game's environment
// asks Mesa (DRI_PRIME) and, under the NVIDIA driver, its render offload for the second one.
// A machine with one GPU ignores the request.

#include <string>
#include <vector>

#include "platform/environment.hpp"

namespace ruvo::launch {

struct GpuDrivers {
    bool nvidia = false;  // the proprietary NVIDIA kernel driver is loaded
};

// What this machine runs, from /proc/driver/nvidia.
GpuDrivers detect_gpu_drivers();

// Sets the offload variables in `environment` and gives them as "NAME=value", in the order set.
std::vector<std::string> apply_gpu_preference(platform::Environment& environment, const GpuDrivers& drivers);

// The launch log line that tells which variables were set.
std::string gpu_preference_log_line(const std::vector<std::string>& variables);

}  // namespace ruvo::launch

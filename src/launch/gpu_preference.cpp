/*
 * Turns the wish for the dedicated graphics card into environment variables for the game. The
 * driver check decides which ones are set, and the returned list feeds the log line.
 */
#include "launch/gpu_preference.hpp"

#include <filesystem>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ruvo::launch {

GpuDrivers detect_gpu_drivers() {
    // With an error_code, a failed look does not throw and counts as no driver.
    std::error_code error;
    return GpuDrivers{.nvidia = std::filesystem::exists("/proc/driver/nvidia/version", error)};
}

std::vector<std::string> apply_gpu_preference(platform::Environment& environment, const GpuDrivers& drivers) {
    std::vector<std::pair<std::string, std::string>> wanted = {{"DRI_PRIME", "1"}};
    if (drivers.nvidia) {
        wanted.emplace_back("__NV_PRIME_RENDER_OFFLOAD", "1");
        wanted.emplace_back("__GLX_VENDOR_LIBRARY_NAME", "nvidia");
    }
    std::vector<std::string> set;
    for (auto& [name, value] : wanted) {
        // Built first, because the next line moves both strings away.
        set.push_back(name + "=" + value);
        environment.set(std::move(name), std::move(value));
    }
    return set;
}

std::string gpu_preference_log_line(const std::vector<std::string>& variables) {
    return fmt::format("  Graphics: dedicated GPU requested ({})", fmt::join(variables, ", "));
}

}  // namespace ruvo::launch

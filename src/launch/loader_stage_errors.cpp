/*
 * Builds the loader stages' error texts; a prefix such as "Forge installation failed: " in front
 * of a cancelled reason would make a stopped launch look like a failed one.
 */
#include "launch/loader_stage_errors.hpp"

#include <fmt/format.h>

#include "launch/basics/preparation.hpp"

namespace ruvo::launch {

std::string loader_stage_error(std::string_view label, std::string_view reason) {
    if (is_launch_cancelled(reason)) return std::string(reason);
    return fmt::format("{}: {}", label, reason);
}

std::string loader_step_error(std::string_view loader, std::string_view step, std::string_view reason) {
    if (is_launch_cancelled(reason)) return std::string(reason);
    return fmt::format("{} {}: {}", loader, step, reason);
}

}  // namespace ruvo::launch

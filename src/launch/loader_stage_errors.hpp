#pragma once
// How the loader stages word a failed step: "{label}: {reason}". A cancelled step keeps its text
// as it is, since only the launch command recognises it, by the whole text.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "launch/basics/preparation.hpp"

namespace ruvo::launch {

inline std::string loader_stage_error(std::string_view label, std::string reason) {
    if (is_launch_cancelled(reason)) return reason;
    return fmt::format("{}: {}", label, reason);
}

}  // namespace ruvo::launch

#pragma once
// The crash subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "crash/analysis/analysis_commands.hpp"

namespace ruvo::crash {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("analyze_crash_logs", &analyze_crash_logs),
    core::command_body("analyze_crash_logs_qiv", &analyze_crash_logs_qiv),
};

}  // namespace ruvo::crash

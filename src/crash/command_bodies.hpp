#pragma once
// The crash subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <string>
#include <tuple>
#include <vector>

#include "core/command_body.hpp"
#include "crash/analysis/analysis_commands.hpp"
#include "crash/fix_commands.hpp"
#include "crash/fixes/fix_executor.hpp"
#include "crash/fixes/fix_undo.hpp"

namespace ruvo::crash {

inline constexpr auto command_bodies = std::tuple{
    // Settings, store and cache work: the whole batch runs on the blocking pool.
    core::blocking_command_body("execute_crash_fix_commands",
                                +[](core::AppHandle& app, std::vector<CrashFixCommand> commands) {
                                    return apply_crash_fix_commands(app, commands);
                                }),
    core::command_body("get_crash_fix_undo_info", &get_crash_fix_undo_info),
    core::command_body("undo_crash_fix",
                       +[](core::AppHandle& app, std::string undo_id) { return undo_crash_fix(app, undo_id); }),
    core::command_body("analyze_crash_logs", &analyze_crash_logs),
    core::command_body("analyze_crash_logs_qiv", &analyze_crash_logs_qiv),
};

}  // namespace ruvo::crash

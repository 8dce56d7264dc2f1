/*
 * Binds front-end command names to the functions that answer them, in one compile-time table.
 */
#pragma once
// The launch's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "launch/basics/launch_log.hpp"
#include "launch/basics/preparation.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "launch/game_process.hpp"
#include "launch/jvm_args_preview.hpp"
#include "launch/launch_command.hpp"

namespace ruvo::launch {

// A tuple lets each entry keep its own type, since the functions differ in signature:
// begin_launch_preparation returns a number at once, while cancel_launch_preparation returns an
// awaitable that finishes when the older scopes have ended.
inline constexpr auto command_bodies = std::tuple{
    core::command_body("begin_launch_preparation", &begin_launch_preparation),
    core::command_body("cancel_launch_preparation", &cancel_launch_preparation),
    core::command_body("get_runtime_launch_logs", &get_runtime_launch_logs),
    core::command_body("clear_runtime_launch_logs", &clear_runtime_launch_logs),
    core::command_body("kill_minecraft", &kill_minecraft),
    core::command_body("get_version_jvm_args_preview", &get_version_jvm_args_preview),
    core::command_body("launch_minecraft", &launch_minecraft),
};

}  // namespace ruvo::launch

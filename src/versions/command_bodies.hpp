/*
 * Pairs the command names of the version subsystem with the functions that answer them, in one
 * compile-time tuple.
 */
#pragma once
// The version subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "versions/java/java_runtime_info.hpp"
#include "versions/upkeep/launch_caches.hpp"
#include "versions/upkeep/version_repair.hpp"

namespace ruvo::versions {

// Each name is text of its own beside the function pointer, so renaming a function leaves the
// command's name as it was.
inline constexpr auto command_bodies = std::tuple{
    core::command_body("get_java_runtime_info", &get_java_runtime_info),
    core::blocking_command_body("clear_launch_caches", &clear_launch_caches),
    core::blocking_command_body("clear_natives_cache", &clear_natives_cache),
    core::blocking_command_body("reinstall_version", &reinstall_version),
};

}  // namespace ruvo::versions

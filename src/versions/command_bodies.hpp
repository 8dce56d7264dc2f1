#pragma once
// The version subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "versions/java/java_runtime_info.hpp"

namespace ruvo::versions {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("get_java_runtime_info", &get_java_runtime_info),
};

}  // namespace ruvo::versions

#pragma once
// The built-in syntax of the common server commands, for a server without installed command data.

#include <array>
#include <string_view>

namespace ruvo::server {

struct BuiltinCommand {
    std::string_view name;
    std::string_view syntax;
    std::string_view description;
};

const std::array<BuiltinCommand, 47>& builtin_command_help();

}  // namespace ruvo::server

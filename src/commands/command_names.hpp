#pragma once
// Finding a command by its exact name: a length screen, then the names of that length compared
// in table order, without allocating or hashing.

#include <cstddef>
#include <optional>
#include <string_view>

namespace ruvo::commands {

// The row of the command table named exactly `name`.
std::optional<std::size_t> find_command(std::string_view name) noexcept;

}  // namespace ruvo::commands

#pragma once
// A console line typed by the owner, as the server should receive it.

#include <string>
#include <string_view>
#include <variant>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view console_input_invalid_text = "Enter one command of up to 2048 characters.";

struct StopCommand {
    bool operator==(const StopCommand&) const = default;
};

// Trimmed, one leading "/" taken off; "stop" in any case asks for the graceful stop instead.
Result<std::variant<std::string, StopCommand>> parse_console_input(std::string_view text);

}  // namespace ruvo::server

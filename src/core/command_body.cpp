/*
 * Builds a refusal text by putting the command's name before fixed wording.
 */
#include "core/command_body.hpp"

#include <fmt/format.h>

namespace ruvo::core {

std::string not_available_text(std::string_view command) {
    return fmt::format("{} is not available in this version of RUVO.", command);
}

}  // namespace ruvo::core

/*
 * Reduces typed text to either a command string or a StopCommand, refusing input that is empty,
 * too long or holds control characters after trimming.
 */
#include "server/process/console_input.hpp"

#include "core/text/utf8.hpp"

namespace ruvo::server {
namespace {

bool holds_control_character(std::string_view text) {
    while (!text.empty()) {
        const core::Utf8Step step = core::decode_utf8_step(text);
        if (step.value <= 0x1F || (step.value >= 0x7F && step.value <= 0x9F)) return true;
        text.remove_prefix(step.length);
    }
    return false;
}

}  // namespace

Result<std::variant<std::string, StopCommand>> parse_console_input(std::string_view text) {
    std::string_view command = core::trim_white_space(text);
    // Done before the empty test, so "/" alone is refused.
    if (command.starts_with('/')) command.remove_prefix(1);
    if (command.empty() || command.size() > 2048 || holds_control_character(command)) {
        return fail(std::string(console_input_invalid_text));
    }
    // Lower case is used only for this comparison; other commands keep their case.
    if (core::to_lower_ascii(command) == "stop") return StopCommand{};
    return std::string(command);
}

}  // namespace ruvo::server

/*
 * Maps the end of the process to one 32-bit code and formats that code for display.
 */
#include "server/process/exit_text.hpp"

#include <fmt/format.h>

namespace ruvo::server {

std::uint32_t server_exit_code(const platform::ExitStatus& status, bool forced_by_us) {
    // Our own forcing matters only for a death by signal; a process that still exits by itself
    // with 3 reads as 3.
    if (const auto signal = status.signal()) return forced_by_us ? 1 : platform::crash_code_for_signal(*signal);
    return static_cast<std::uint32_t>(status.code().value_or(0));
}

std::string server_exit_status_text(const platform::ExitStatus& status, bool forced_by_us) {
    const std::uint32_t code = server_exit_code(status, forced_by_us);
    if (code & 0x8000'0000u) return fmt::format("exit code: 0x{:08x}", code);
    return fmt::format("exit code: {}", code);
}

}  // namespace ruvo::server

/*
 * Sorts an exit status into normal end or crash by its code, and limits restarts by counting quick
 * crashes.
 */
#include "app/roles/crash_counter.hpp"

namespace ruvo::app {

namespace {
constexpr std::uint32_t first_error_status = 0xC0000000;
constexpr std::uint32_t control_c_exit = 0xC000013A;
}  // namespace

bool is_crash(const platform::ExitStatus& status) {
    const std::uint32_t code = status.windows_code();
    return code >= first_error_status && code != control_c_exit;
}

CrashVerdict CrashCounter::on_crash(std::chrono::steady_clock::duration run_time) {
    if (run_time >= quick_window_) {
        quick_crashes_ = 0;
        return CrashVerdict::restart;
    }
    // Tested before counting: the first two quick crashes find 0 and 1 and restart, the third
    // finds 2.
    if (quick_crashes_ >= 2) return CrashVerdict::give_up;
    ++quick_crashes_;
    return CrashVerdict::restart;
}

}  // namespace ruvo::app

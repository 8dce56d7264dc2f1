/*
 * Runs Java as a child process with both output streams sent to one log file, then polls it until
 * it ends or its time is up. The log is read back by path only when the run has failed or timed
 * out, so the error text carries the tool's own last words. A run that succeeds leaves its log in
 * the input folder.
 */
#include "resource_packs/converter_run.hpp"

#include <cstdint>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace converter_run_detail {

using Clock = std::chrono::steady_clock;

// The way the Windows tool reports its end: a death by signal reads as the status that stands
// for it, taken as a signed 32-bit number.
std::int32_t exit_code_of(const platform::ExitStatus& status) {
    return static_cast<std::int32_t>(status.windows_code());
}

Result<void> wait_for_converter(platform::Process& process, const fs::path& log,
                                std::chrono::milliseconds time_limit, std::chrono::milliseconds poll_interval) {
    const auto started = Clock::now();
    for (;;) {
        // The limit is tested once a round, so a kill can come about one poll interval late.
        if (Clock::now() - started > time_limit) {
            (void)process.kill();
            (void)process.wait();
            // The log is read after the kill and the wait, when the child itself can add nothing
            // more to it.
            return fail("ResourcePackConverter timed out. " + read_converter_log_tail(log));
        }
        auto ended = process.try_wait();
        if (!ended) return fail(ended.error());
        // The outer result is the system call's success; the inner value stays empty while the
        // child is still running.
        if (*ended) {
            if ((*ended)->is_success()) return {};
            return fail(fmt::format("ResourcePackConverter failed ({}). {}", exit_code_of(**ended),
                                    read_converter_log_tail(log)));
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

}  // namespace converter_run_detail

using namespace converter_run_detail;

std::string read_converter_log_tail(const fs::path& log) {
    auto bytes = core::read_file_bytes(log);
    if (!bytes || !core::is_valid_utf8(*bytes)) return {};
    const std::string_view text = core::trim_white_space(*bytes);
    const std::size_t count = core::count_scalar_values(text);
    if (count <= converter_log_tail_chars) return std::string(text);
    // Measures the head to find the tail: of 620 characters the first 120 are skipped, and their
    // length in bytes is where the tail starts, so no multi-byte character is cut.
    const std::size_t skipped = core::truncate_scalar_values(text, count - converter_log_tail_chars).size();
    return std::string(text.substr(skipped));
}

Result<void> run_resource_pack_converter(const std::string& java, const fs::path& jar, const fs::path& input,
                                         std::string_view from, std::string_view to,
                                         std::chrono::milliseconds time_limit,
                                         std::chrono::milliseconds poll_interval) {
    const fs::path log = input / "converter.log";
    // O_TRUNC drops the log of an earlier run, which a failure text could otherwise quote.
    platform::UniqueFd log_fd(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!log_fd) return os_error();
    platform::Command command{
        .program = java,
        .args = {"-jar", jar.string(), "--input", input.string(), "--from", std::string(from), "--to",
                 std::string(to)},
        .working_folder = input,
    };
    command.stdin_mode = platform::Stdio::null;
    command.stdout_mode = command.stderr_mode = platform::Stdio::file;
    command.output_file = log_fd.get();
    auto process = platform::spawn(command);
    if (!process) return fail("Could not start Java: " + process.error());
    // The command holds only the descriptor's number, so this copy must stay open until spawn has
    // returned.
    log_fd = platform::UniqueFd();
    return wait_for_converter(*process, log, time_limit, poll_interval);
}

}  // namespace ruvo::resource_packs

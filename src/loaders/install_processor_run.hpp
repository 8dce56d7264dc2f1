#pragma once
// Runs one install processor: a Java program from the libraries folder, started with its class
// path and resolved arguments, waited for to its end.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "loaders/forge_profile.hpp"
#include "loaders/install_processors.hpp"
#include "platform/exit_status.hpp"

namespace ruvo::loaders {

// How many of a failed processor's last output lines its error text quotes.
inline constexpr std::size_t processor_failure_lines = 20;

// The value of the first line that begins exactly with "Main-Class:", trimmed. Lines end at
// "\n" with one "\r" before it dropped; continuation lines are not joined.
std::optional<std::string> manifest_main_class(std::string_view manifest);

// "exit code: 3", "exit code: 0xc0000005" when the top bit is set, or the platform's
// "killed by signal 9 (SIGKILL)".
std::string processor_exit_text(const platform::ExitStatus& status);

// Blocking. Standard input is empty, both outputs are drained as they come and only their last
// lines are kept for the error text. The process runs to its end; nothing here stops it.
Result<void> run_processor(const std::filesystem::path& java, const Processor& processor,
                           const InstallerVariables& variables, const std::filesystem::path& libraries,
                           const std::filesystem::path& work_folder);

}  // namespace ruvo::loaders

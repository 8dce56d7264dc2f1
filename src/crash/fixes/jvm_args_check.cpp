/*
 * Splits a JVM argument string at white space and reports the first option that starts with one of
 * a fixed list of prefixes, ignoring quotes in front of it.
 */
#include "crash/fixes/jvm_args_check.hpp"

#include <array>

namespace ruvo::crash {

namespace jvm_args_check_detail {

constexpr std::array<std::string_view, 5> program_running_prefixes = {
    "-XX:OnError=", "-XX:OnOutOfMemoryError=", "-javaagent:", "-agentpath:", "-agentlib:"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool runs_program(std::string_view option) {
    // The launch may hand a quoted option on unquoted.
    while (!option.empty() && (option.front() == '"' || option.front() == '\'')) option.remove_prefix(1);
    for (std::string_view prefix : program_running_prefixes) {
        if (option.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace jvm_args_check_detail

std::optional<std::string> program_running_jvm_option(std::string_view args) {
    using namespace jvm_args_check_detail;
    std::size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && is_space(args[i])) ++i;
        const std::size_t start = i;
        while (i < args.size() && !is_space(args[i])) ++i;
        const std::string_view option = args.substr(start, i - start);
        // Trailing white space yields an empty last option, which is skipped. The match is
        // returned as written, quotes included: for -Xmx4G "-javaagent:a.jar" the answer is
        // "-javaagent:a.jar" with both quotes.
        if (!option.empty() && runs_program(option)) return std::string(option);
    }
    return std::nullopt;
}

}  // namespace ruvo::crash

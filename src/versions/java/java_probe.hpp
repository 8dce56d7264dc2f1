#pragma once
// What a Java executable is: its major and whether it is a 64-bit build, learnt by running it
// with -version under a time limit, and cached per path while the file's size and time stay.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ruvo::versions {

struct JavaProbe {
    std::uint32_t major = 0;
    bool is_64_bit = false;
    bool operator==(const JavaProbe&) const = default;
};

// Longer than any real JVM needs to print its banner, short enough that a hung executable
// cannot hold a launch.
inline constexpr std::chrono::milliseconds java_probe_time_limit{10000};

struct JavaProbeOptions {
    std::chrono::milliseconds time_limit = java_probe_time_limit;
    // A stop kills a running probe; a stopped probe answers nothing and is not cached.
    std::stop_token stop;
};

// Reads the -version banner (standard error, then standard output): the first line holding
// `version "` decides; "1.8.0_402" gives 8, "17.0.10" 17, "21-ea" nothing.
std::optional<JavaProbe> parse_java_version_banner(std::string_view err, std::string_view out);

// Runs `<path> -version`. Nothing when it cannot start, passes the time limit, is stopped, or
// prints no readable version.
std::optional<JavaProbe> probe_java_version(const std::string& path, const JavaProbeOptions& options = {});

// Whether the bare name starts and either exits with 0 or writes to standard error: the test
// of the search path.
bool runs_as_java(const std::string& program, const JavaProbeOptions& options = {});

}  // namespace ruvo::versions

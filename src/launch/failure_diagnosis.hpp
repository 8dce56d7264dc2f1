#pragma once
// The launcher's own diagnosis of a failed start or a crash: the collected log text is matched
// against known problems in a fixed order, the first match giving title, explanation,
// suggestions and the fix the front end may offer. No network, no shared state.

#include <cstdint>
#include <string_view>

#include "crash/crash_analysis.hpp"

namespace ruvo::launch {

// `java_major` is only looked at when `version_known`.
crash::CrashAnalysis diagnose_launch_failure(std::string_view log, std::string_view message, bool version_known,
                                             std::uint32_t java_major);

}  // namespace ruvo::launch

#pragma once
// Processor jars for installer tests, compiled with the machine's Java 17 (once per build folder)
// and packed with zip:
//   tool.jar    Main-Class ruvo.test.Tool   "report OUT VALUE..." appends one line per value (and
//                                           a file's content when the value names one), the
//                                           working folder and whether stdin was empty;
//                                           "write OUT TEXT"; "await FILE OUT" writes OUT once
//                                           FILE exists; "noise OUT_LINES ERR_LINES CODE";
//                                           "flood MEGABYTES"; "die" (killed by SIGKILL)
//   upper.jar   Main-Class ruvo.test.Upper  "OUT TEXT" writes Shout.loud(TEXT) to OUT
//   shout.jar   ruvo.help.Shout and no manifest: reached only through a class path
//   nomain.jar  a manifest without Main-Class

#include <filesystem>
#include <string>

namespace ruvo::loaders::testing_jars {

inline const std::filesystem::path java17_home = "/usr/lib/jvm/java-17-openjdk-amd64";

inline bool have_java17() { return std::filesystem::exists(java17_home / "bin" / "javac"); }
inline std::filesystem::path java17() { return java17_home / "bin" / "java"; }

struct ProcessorJars {
    std::string tool;
    std::string upper;
    std::string shout;
    std::string nomain;
};

// Throws std::runtime_error with the compiler's output when javac fails.
const ProcessorJars& processor_jars();

}  // namespace ruvo::loaders::testing_jars

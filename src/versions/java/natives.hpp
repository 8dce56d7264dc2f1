#pragma once
// Native libraries of a version (LWJGL and a few others), extracted from the "natives" jars of
// its libraries into the version's natives folder, laid out in the sub-folders its JVM
// arguments name, and checked for LWJGL's own files.
//
// On this system LWJGL's files are "liblwjgl*.so" as well as "lwjgl*": both count as LWJGL
// natives, or no version before 1.13 would ever pass the check.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "launch/basics/launch_arguments.hpp"
#include "launch/basics/preparation.hpp"

namespace ruvo::versions {

// Ends in ".dll", ".so", ".dylib" or ".jnilib" (exact case).
bool is_native_library_file_name(std::string_view name);
// A native library file name that starts with "lwjgl" or "liblwjgl" (exact case).
bool is_lwjgl_native_file_name(std::string_view name);

// The natives folder itself for the layout ".", else its sub-folder of that name.
std::filesystem::path natives_library_dir(const std::filesystem::path& natives_dir, const launch::NativesLayout& layout);

// A maven name that starts with "org.lwjgl:" and contains ":natives-".
bool is_lwjgl_natives_library(std::string_view library_name);

// A file an extraction wrote, with the SHA-1 of the bytes written.
struct ExtractedNative {
    std::filesystem::path path;
    std::string sha1;
};

// Extracts the native library files of `jar` straight into its target folder (entry folders and
// META-INF dropped), each through a temporary name beside its target, replacing what is there.
// Gives the files written, in order.
Result<std::vector<ExtractedNative>> extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir,
                             const launch::NativesLayout& layout, std::string_view library_name,
                             const launch::LaunchStop& stop = {});

// Moves native files lying directly in the natives folder (or the library folder) into the
// layout's sub-folders, leaving a file where a file of its name is already in place.
Result<void> arrange_natives_layout(const std::filesystem::path& natives_dir, const launch::NativesLayout& layout);

// Whether the folder, not recursed, holds an LWJGL native file. An unreadable folder: false.
bool has_lwjgl_natives(const std::filesystem::path& folder);

bool natives_complete(const std::filesystem::path& natives_dir, const launch::NativesLayout& layout,
                      bool lwjgl_natives_on_classpath);

}  // namespace ruvo::versions

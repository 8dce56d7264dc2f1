#pragma once
// Turns a filled staging folder into a loader runtime: the folder's final name, launch arguments
// and argument file that point inside it, and the SHA-256 list of its .jar and .txt files that
// every start checks. The staging folder is renamed to that name by the caller afterwards.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view runtime_prefix = "runtime-";
inline constexpr std::size_t max_runtime_components = 48;
inline constexpr std::size_t max_runtime_listed_files = 1024;
inline constexpr std::uint64_t argument_file_limit = 524288;  // 512 KiB

inline constexpr std::string_view runtime_link_text = "Installer created a linked file.";
inline constexpr std::string_view runtime_too_deep_text = "Runtime paths are too deep.";
inline constexpr std::string_view runtime_too_many_files_text = "Runtime has too many files.";
inline constexpr std::string_view unsupported_launch_arguments_text = "Unsupported server launch arguments.";
inline constexpr std::string_view argument_file_not_utf8_text = "Argument file is not valid UTF-8.";

struct PreparedRuntime {
    std::string folder_name;                                 // "runtime-" and 64 hex digits
    std::vector<std::pair<std::string, std::string>> files;  // server-relative path, SHA-256
};

// Rewrites the @-argument file (when the first argument is one), lists and hashes the tree, and
// points `args` into the runtime: "-jar" X becomes "-jar" "runtime-…/X", "@X" becomes
// "@runtime-…/X". Any other shape of `args` is refused.
Result<PreparedRuntime> prepare_runtime(const std::filesystem::path& staging, std::vector<std::string>& args);

// Appends the .jar and .txt files below `folder` to `listed`, in directory order. Refuses links,
// unsafe names, more than 48 components from `root` and more than 1024 listed files.
Result<void> collect_runtime_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                   std::vector<std::filesystem::path>& listed);

// Every library reference of an argument file pointed into the runtime folder: "libraries/" and
// "libraries\" wherever they stand, and "libraries" as a whole value (-DlibraryDirectory=libraries),
// which the loader would otherwise resolve in the server folder.
std::string point_libraries_into(std::string_view text, std::string_view runtime_name);

}  // namespace ruvo::server::software

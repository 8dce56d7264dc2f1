#pragma once
// Zip archives made at test time by real tools (Info-ZIP zip, Python's zipfile, 7-Zip, the zstd
// command), plus a small hand builder for archives no tool writes (Zstandard entries, lying
// headers). A tool that fails throws std::runtime_error with its output, which fails the test.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace ruvo::test {

struct ToolRun {
    int exit_code = 0;
    std::string output;  // standard output and error together
};

// Runs a program with an argument vector (no shell), in `cwd` when given; standard output goes
// to `stdout_file` when given.
ToolRun run_tool(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {},
                 const std::filesystem::path& stdout_file = {});
// The same, throwing when the program fails.
std::string run_tool_ok(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {},
                        const std::filesystem::path& stdout_file = {});

// Relative path → content. A trailing "/" makes a folder.
using FileList = std::vector<std::pair<std::string, std::string>>;

// Writes the files into a fresh folder below `temp` and returns it.
std::filesystem::path stage_files(const TempDir& temp, std::string_view folder, const FileList& files);

// `zip -r -q {options} archive .` in a folder holding `files`.
std::filesystem::path info_zip(const TempDir& temp, std::string_view archive, const FileList& files,
                               const std::vector<std::string>& options = {});
// `zip -q - {names}` to standard output: local headers without sizes, data descriptors after the data.
std::filesystem::path info_zip_streamed(const TempDir& temp, std::string_view archive, const FileList& files);

// Python's zipfile; method is "stored", "deflated", "bzip2" or "lzma".
struct PyEntry {
    std::string name;
    std::string content;
    std::string method = "deflated";
};
std::filesystem::path python_zip(const TempDir& temp, std::string_view archive, const std::vector<PyEntry>& entries);
// One member of `size` zero bytes written through zipfile in 1 MiB pieces: a small archive that
// expands hugely.
std::filesystem::path python_zero_bomb(const TempDir& temp, std::string_view archive, std::uint64_t size);

// `7z a -tzip -mm={method}` over a folder holding `files`; method as 7-Zip names it.
std::filesystem::path seven_zip(const TempDir& temp, std::string_view archive, const FileList& files,
                                std::string_view method);

// A Zstandard frame of `content`, made by the zstd command.
std::string zstd_frame(const TempDir& temp, std::string_view content);
// Raw deflate data (no zlib header) of `content`, made by Python's zlib.
std::string raw_deflate(const TempDir& temp, std::string_view content);

// An entry for the hand builder: the bytes are written as given, sizes and CRC as declared.
struct RawEntry {
    std::string name;
    std::string data;  // already compressed
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;
    std::uint16_t flags = 0;
    std::uint32_t external_attributes = 0;
    std::string extra;  // extra field of both headers
};
// A plain (non-ZIP64) archive of the entries. crc32_of helps to declare honest values.
std::string raw_zip(const std::vector<RawEntry>& entries);
std::uint32_t crc32_of(std::string_view content);

}  // namespace ruvo::test

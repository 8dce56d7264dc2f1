#pragma once
// Whether a file already on disk is the one the metadata names, so that its download can be
// skipped.

#include <filesystem>
#include <string_view>

#include "launch/basics/preparation.hpp"

namespace ruvo::versions {

// True when the file can be read to its end, `stop` is not cancelled meanwhile, and its SHA-1 as
// 40 lower-case hex digits equals `expected_sha1` with ASCII case ignored; false otherwise,
// never an error. Blocking; reads 64 KiB at a time and polls `stop` before each block.
bool sha1_file(const std::filesystem::path& path, std::string_view expected_sha1, const launch::LaunchStop& stop = {});

}  // namespace ruvo::versions

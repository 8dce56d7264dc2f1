#pragma once
// Unpacking a downloaded Java runtime: a tar.gz or a zip, told apart by their first bytes (the
// name does not decide), with the archive's top folder dropped from every name.

#include <filesystem>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"

namespace ruvo::versions {

Result<void> extract_java_runtime(const std::filesystem::path& archive, const std::filesystem::path& dest,
                                  const launch::LaunchStop& stop = {});

}  // namespace ruvo::versions

#pragma once
// The published service records in ../shared/fixtures, read as bytes.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace ruvo::test {

inline std::filesystem::path published_fixture(std::string_view relative) {
    return std::filesystem::path(RUVO_SHARED_FIXTURES) / relative;
}

inline std::string read_published_fixture(std::string_view relative) {
    return TempDir::read(published_fixture(relative));
}

}  // namespace ruvo::test

#pragma once
// The asset table generated at build time from tests/config/fixtures/dist.

#include <filesystem>

#include "config/asset_table.hpp"

namespace ruvo::config::test {

AssetTable fixture_asset_table();

inline std::filesystem::path fixture_dist() { return RUVO_FIXTURE_DIST; }

}  // namespace ruvo::config::test

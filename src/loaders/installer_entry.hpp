#pragma once
// One entry of an installer jar, by the name its profile gives.

#include <optional>
#include <string>
#include <string_view>

#include "core/zip/archive.hpp"

namespace ruvo::loaders {

// The whole decompressed content of the entry; profiles may write names with leading "/",
// which are dropped. Nothing when the entry is missing or cannot be read; the caller words it.
std::optional<std::string> read_installer_entry(const core::zip::Archive& archive, std::string_view name);

}  // namespace ruvo::loaders

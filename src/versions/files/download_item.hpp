#pragma once
// Download items from what a library record declares.

#include <filesystem>

#include "versions/files/download_file.hpp"
#include "versions/records/library.hpp"

namespace ruvo::versions {

// The artifact's address, its SHA-1 only when it declares one (an empty text is no digest: a
// check against it could never pass) and its declared size, which is checked when above 0.
DownloadItem download_item_for_artifact(const LibraryArtifact& artifact, std::filesystem::path dest);

}  // namespace ruvo::versions

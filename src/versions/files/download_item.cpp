/*
 * Copies a library artifact's declared address, digest and length into a download item, paired
 * with a destination the caller chooses.
 */
#include "versions/files/download_item.hpp"

namespace ruvo::versions {

DownloadItem download_item_for_artifact(const LibraryArtifact& artifact, std::filesystem::path dest) {
    return DownloadItem{
        .url = artifact.url,
        .path = std::move(dest),
        .sha1 = artifact.sha1.empty() ? std::nullopt : std::optional<std::string>(artifact.sha1),
        .size = artifact.size,
    };
}

}  // namespace ruvo::versions

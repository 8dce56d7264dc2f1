#pragma once
// One lock over the read-modify-write of the default videos' JSON files (state, manifest cache,
// delete list), so a command's reconciliation and the downloader's updates never lose each
// other's entries. Recursive: an update holds it across its own load and save.

#include <mutex>

namespace ruvo::media {

inline std::recursive_mutex& video_files_lock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace ruvo::media

#pragma once
// Which names may stand for a file inside a pack archive. Packs come from anywhere and end up
// unpacked on a Windows-shaped file system by the game, so names are read as Windows paths
// here, whatever the system the launcher runs on.

#include <string>
#include <string_view>

namespace ruvo::resource_packs {

// An archive entry's name as copied from another zip, after "\" became "/": trailing "/" are
// ignored, and what remains is not empty, not rooted, has no drive or other prefix, no ".."
// component and no "." as its first one. A "." later on and doubled slashes pass, as a Windows
// path reading drops them.
bool is_safe_copied_entry_name(std::string_view normalised);

// A file's path relative to a pack folder, "/" between components: not empty, no leading "/"
// or "\", no "\" anywhere, and only plain names as components (no prefix, ".", ".." or empty).
bool is_safe_folder_entry_name(std::string_view relative);

// "Resource pack contains an unsafe path: {name}"
std::string unsafe_pack_path_error(std::string_view name);

}  // namespace ruvo::resource_packs

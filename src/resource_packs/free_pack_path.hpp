#pragma once
// Free names in a pack folder and moving a finished pack onto one. Packs are built under a name
// the folder scan never shows and only then take their own name, in one rename that never
// replaces anything: an existing pack is never touched, and a pack cut off halfway is never seen.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::resource_packs {

// folder/name when nothing is there (links followed), else the first free of "Stem (2).ext" …
// "Stem (999).ext" ("Stem (2)" without an extension), else "Stem-{unix seconds}.ext" untested.
std::filesystem::path choose_free_pack_path(const std::filesystem::path& folder, std::string_view name);

// The destination with its extension replaced: Pack (2).zip gives Pack (2).zip.incoming.
std::filesystem::path incoming_path_for(const std::filesystem::path& destination);

// The last component of a name sent from outside, with "/" and "\" both separating (a Windows
// path from a page still gives its file name); a trailing separator and "." are passed over,
// and a last ".." (or nothing at all) gives the empty name.
std::string file_name_from_outside(std::string_view text);

// A ".zip.incoming" file for `name` in the folder, created exclusively, with the free name it
// stands for: two drops or downloads of one name never write the same file.
struct IncomingFile {
    std::filesystem::path destination;
    std::filesystem::path incoming;
};
Result<IncomingFile> create_incoming_file(const std::filesystem::path& folder, std::string_view name);

// Renames `temporary` (a file or a folder) onto `destination`, or onto the next free name for
// `name` when something took the destination meanwhile. Answers where it went; on failure the
// temporary is removed and the system's text given.
Result<std::filesystem::path> move_onto_free_name(const std::filesystem::path& temporary,
                                                  const std::filesystem::path& destination, std::string_view name);

// The last component of a path as UTF-8, or `fallback` when it is not valid text.
std::string file_name_text(const std::filesystem::path& path, std::string_view fallback);

}  // namespace ruvo::resource_packs

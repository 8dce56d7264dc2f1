#pragma once
// Whether the jars an install folder should hold are there and whole, without changing it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "mods/mod_file_records.hpp"

namespace ruvo::mods {

// The cache test of one spec: with a digest, the file's SHA-1 (any case; false once `stop` is
// cancelled); without one, a file of at least one byte. Blocking.
bool mod_file_is_valid(const std::filesystem::path& target, const std::optional<std::string>& sha1,
                       const launch::LaunchStop& stop = {});

// The names, in list order, of the specs whose file is missing, stale or unsafely named, then
// the keep names whose file is missing or empty (unsafe keep names passed over). Creates
// nothing but the "cloud-mods" root.
Result<std::vector<std::string>> verify_mod_files_in_folder(const std::filesystem::path& game_dir,
                                                            std::string_view folder,
                                                            const std::vector<ModFileSpec>& files,
                                                            const std::vector<std::string>& keep);

// Body of `verify_mod_files`, in the active game directory.
Result<std::vector<std::string>> verify_mod_files(std::string folder, std::vector<ModFileSpec> files,
                                                  std::optional<std::vector<std::string>> keep);

}  // namespace ruvo::mods
